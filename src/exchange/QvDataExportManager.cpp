/*
 * Runs a text export in three steps: a settings sheet where the user picks and orders fields, a
 * save chooser, and then the file write. Two ArrayControllers hold the available fields (left) and
 * the chosen ones (right). FieldListModel shows each field by its caption, and the transfer and
 * move actions change the controllers, whose change signals update the tables and the button
 * states. The eight custom strings, the format and the first-row flag are reached by key through
 * valueForKeyPath and setValueForKeyPath, which the bound sheet widgets and setCustomFields use.
 * DoExportSetting closes the sheet and opens the chooser; given a path, writeExport builds the
 * text with ExportWriter from the data array and the chosen fields in their order.
 */
#include "exchange/QvDataExportManager.h"

#include "document/DocumentStyle.h"
#include "document/TableSelectionLink.h"
#include "encryption/CryptoPrimitives.h"
#include "platform/Alert.h"
#include "platform/Binding.h"
#include "platform/FileChooser.h"
#include "platform/FileWrite.h"
#include "platform/Sheet.h"
#include "platform/WindowSize.h"
#include "ui_Exporter.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace {
// The dictionary key whose string is a field's caption in both lists.
const QString kPublicKey = QStringLiteral("publicKey");

// The fields of one list of the sheet, by caption.
class FieldListModel : public QAbstractTableModel {
public:
    FieldListModel(ArrayController* controller, QObject* parent) : QAbstractTableModel(parent), m_controller(controller)
    {
        // Only a change of the arranged objects resets the model; other key paths leave it as it
        // is.
        connect(controller, &Observable::valueChangedForKeyPath, this, [this](const QString& keyPath) {
            if (keyPath == QLatin1String("arrangedObjects")) {
                beginResetModel();
                endResetModel();
            }
        });
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Counted from the controller on each call, so the row count always matches its arranged
        // objects.
        return parent.isValid() ? 0 : static_cast<int>(m_controller->arrangedCount());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const DictionaryRef field = m_controller->arrangedObjectAt(index.row());
        // The accessible text repeats the caption, so assistive tools read the field's name.
        if (!field || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return field->objectForKey(kPublicKey).stringValue();
    }

private:
    ArrayController* m_controller;
};

// An extension not listed gets a null description.
QString typeDescriptionFor(const QString& extension)
{
    if (extension == QLatin1String("tsv"))
        return QvDataExportManager::tr("Tab-Separated Text");
    if (extension == QLatin1String("csv"))
        return QvDataExportManager::tr("Comma-Separated Text");
    if (extension == QLatin1String("html"))
        return QvDataExportManager::tr("HTML Page");
    if (extension == QLatin1String("txt"))
        return QvDataExportManager::tr("Text");
    return QString();
}
} // namespace

// These keys are in the same order as the CustomStrings fields, the values array in
// setCustomFields and the pointer array in customString. All three are indexed by position, so a
// key that moves here must move in each of them.
const QStringList& QvDataExportManager::customStringKeys()
{
    static const QStringList keys = {
        QStringLiteral("start_of_file"),   QStringLiteral("end_of_file"),     QStringLiteral("start_of_record"),
        QStringLiteral("end_of_record"),   QStringLiteral("field_open_tag"),  QStringLiteral("field_close_tag"),
        QStringLiteral("field_separator"), QLatin1String(kUseEndOfRecordInLastRecord),
    };
    return keys;
}

ExportWriter::CustomStrings QvDataExportManager::preset(int tag)
{
    // This holds a backslash followed by a letter, not a control character.
    const QString lf = QStringLiteral("\\n");
    const QString yes = QStringLiteral("YES");
    const QString no = QStringLiteral("NO");
    const QString none = QLatin1String("");
    // Tag 1 separates with tabs, 2 quotes each field and separates with commas, 3 writes a bare
    // table, 4 a whole page, and 5 separates with commas without quotes. Any other tag, 0
    // included, empties every string and sets the flag to YES.
    switch (tag) {
    case 1:
        return {none, none, none, lf, none, none, QStringLiteral("\\t"), no};
    case 2:
        return {none, none, none, lf, QStringLiteral("\""), QStringLiteral("\""), QStringLiteral(","), no};
    case 3:
        return {QStringLiteral("<table>"), QStringLiteral("</table>"), QStringLiteral("<tr>"), QStringLiteral("</tr>"),
                QStringLiteral("<td>"), QStringLiteral("</td>"), none, yes};
    case 4:
        // As the page of the fixed format, which declares its encoding.
        return {QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><table>"),
                QStringLiteral("</table></body></html>"), QStringLiteral("<tr>"), QStringLiteral("</tr>"),
                QStringLiteral("<td>"), QStringLiteral("</td>"), none, yes};
    case 5:
        return {none, none, none, lf, none, none, QStringLiteral(","), no};
    default:
        return {none, none, none, none, none, none, none, yes};
    }
}

QvDataExportManager::QvDataExportManager(const ArrayRef& dataArray, const ArrayRef& keyArray, QWidget* window)
    : m_suggestedFileName(QStringLiteral("Export")),
      m_dataArray(dataArray ? dataArray : Array::create()),
      m_fileFormatToSave(Value::int32(ExportWriter::TabSeparated)),
      m_attachToWin(window),
      m_allKeyArray(keyArray ? keyArray : Array::create())
{
    // The left list starts with every field and the right list starts empty; the left is a copy,
    // so moving fields leaves m_allKeyArray as it is.
    m_leftKeyArray = m_allKeyArray->mutableCopy();
    m_rightKeyArray = Array::create();
    const QString empty = QLatin1String("");
    // The flag starts as a null string, which valueForKeyPath reports as a null value, while the
    // other seven start empty but not null.
    m_custom = {empty, empty, empty, empty, empty, empty, empty, QString()};

    m_leftKeyArrayController = new ArrayController(this);
    m_leftKeyArrayController->setObjectName(QStringLiteral("leftKeyArrayController"));
    m_leftKeyArrayController->setContent(m_leftKeyArray);
    m_rightKeyArrayController = new ArrayController(this);
    m_rightKeyArrayController->setObjectName(QStringLiteral("rightKeyArrayController"));
    m_rightKeyArrayController->setContent(m_rightKeyArray);
    // buildSheets comes last because its tables and bindings need the controllers.
    buildSheets();
}

QvDataExportManager::~QvDataExportManager()
{
    // The sheet and the accessory may hang in a window or a chooser that outlives the manager.
    delete m_exportSettingsPanel.data();
    // QPointer makes these null if something else has already destroyed them, and deleting null
    // does nothing.
    delete m_exportPanelAccessoryView.data();
}

void QvDataExportManager::buildSheets()
{
    // The form holds both views; each is taken out of it and belongs to the manager.
    QWidget form;
    Ui::Exporter ui;
    ui.setupUi(&form);
    // Both views are moved out before the form on the stack is destroyed at the end of this
    // method; left in it, they would be deleted with it.
    m_exportSettingsPanel = ui.exportSettingsPanel;
    // Passing Qt::Dialog makes the panel a window of its own.
    m_exportSettingsPanel->setParent(nullptr, Qt::Dialog);
    m_exportPanelAccessoryView = ui.exportPanelAccessoryView;
    m_exportPanelAccessoryView->setParent(nullptr);
    m_leftTable = ui.leftTable;
    m_rightTable = ui.rightTable;

    DocumentStyle::setHeading(ui.titleLabel, 1.2);
    DocumentStyle::setSecondary(ui.infoLabel);
    DocumentStyle::setSecondary(ui.escapeHint);
    // Each preset item's data is its position, so the first item gives tag 0, the preset that
    // empties every string.
    for (int tag = 0; tag < ui.presetPopup->count(); ++tag)
        ui.presetPopup->setItemData(tag, tag);

    const auto setUpTable = [](QTableView* table, ArrayController* controller) {
        // The model is a child of its table and is deleted with it.
        table->setModel(new FieldListModel(controller, table));
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        linkTableSelection(table, controller);
    };
    setUpTable(ui.leftTable, m_leftKeyArrayController);
    setUpTable(ui.rightTable, m_rightKeyArrayController);

    QString errors;
    // A binding failure is only logged, and construction goes on.
    if (!Binding::bindTree(m_exportSettingsPanel, {{QStringLiteral("exporter"), this}}, &errors)
        || !Binding::bindTree(m_exportPanelAccessoryView, {{QStringLiteral("exporter"), this}}, &errors))
        qWarning("export sheet: %s", qPrintable(errors));

    connect(ui.addButton, &QPushButton::clicked, this, &QvDataExportManager::addSelectedToRight);
    connect(ui.addAllButton, &QPushButton::clicked, this, &QvDataExportManager::addAllToRight);
    connect(ui.removeButton, &QPushButton::clicked, this, &QvDataExportManager::removeSelectedFromRight);
    connect(ui.removeAllButton, &QPushButton::clicked, this, &QvDataExportManager::removeAllFromRight);
    connect(ui.moveUpButton, &QPushButton::clicked, this, &QvDataExportManager::moveUp);
    connect(ui.moveDownButton, &QPushButton::clicked, this, &QvDataExportManager::moveDown);
    connect(ui.cancelButton, &QPushButton::clicked, this, &QvDataExportManager::CancelExportSetting);
    connect(ui.exportButton, &QPushButton::clicked, this, &QvDataExportManager::DoExportSetting);
    QComboBox* presets = ui.presetPopup;
    // activated fires on a user choice even when the same item is chosen again, so choosing a
    // preset again restores its strings.
    connect(presets, &QComboBox::activated, this, [this, presets](int index) {
        setCustomFields(presets->itemData(index).toInt());
    });
    QComboBox* accessoryFormat = ui.accessoryFormatPopup;
    // The item's index is taken directly as the format number, so the pop-up's order has to follow
    // ExportWriter's format values; adjustFileType then updates any open chooser.
    connect(accessoryFormat, &QComboBox::activated, this, [this](int index) {
        setFileFormatToSave(Value::int32(index));
        adjustFileType();
    });

    // A button is enabled only when its action has something to act on.
    const auto updateButtons = [this, ui] {
        // ui is captured by value, copying its widget pointers, because the local ui ends with
        // this method.
        const qsizetype chosenSelected = m_rightKeyArrayController->selectionIndexes().size();
        ui.addButton->setEnabled(m_leftKeyArrayController->canRemove());
        ui.addAllButton->setEnabled(m_leftKeyArrayController->arrangedCount() > 0);
        ui.removeButton->setEnabled(chosenSelected > 0);
        ui.removeAllButton->setEnabled(m_rightKeyArrayController->arrangedCount() > 0);
        // Moving acts on the last selected field from the first selected position.
        const qsizetype first = m_rightKeyArrayController->selectionIndex();
        ui.moveUpButton->setEnabled(chosenSelected > 0 && first > 0);
        // first is the first selected position: with 3 fields and the third selected, first is 2
        // and moving down is disabled.
        ui.moveDownButton->setEnabled(chosenSelected > 0 && first < m_rightKeyArrayController->arrangedCount() - 1);
    };
    for (ArrayController* controller : {m_leftKeyArrayController, m_rightKeyArrayController})
        connect(controller, &Observable::valueChangedForKeyPath, m_exportSettingsPanel, updateButtons);
    updateButtons();
    // At least 560 pixels wide; otherwise as large as the layout asks.
    m_exportSettingsPanel->resize(m_exportSettingsPanel->sizeHint().expandedTo(QSize(560, 0)));
    WindowSize::fitToLayout(m_exportSettingsPanel);
}

QList<QObject*> QvDataExportManager::topLevelObjectsOfNib() const
{
    // The two views taken out of the form in buildSheets.
    return {m_exportSettingsPanel.data(), m_exportPanelAccessoryView.data()};
}

void QvDataExportManager::setSuggestedFileName(const QString& name)
{
    m_suggestedFileName = name;
    // Bound widgets learn of the new name through this signal.
    emit valueChangedForKeyPath(QStringLiteral("suggestedFileName"));
}

// The settings sheet

void QvDataExportManager::run(QObject* sender)
{
    // The sender is not used.
    ExportSettings();
}

void QvDataExportManager::ExportSettings()
{
    // preExportSettings runs before the sheet begins.
    preExportSettings();
    // The completion handler does nothing: the sheet's own buttons end it and act.
    if (m_exportSettingsPanel)
        Sheet::begin(m_exportSettingsPanel, m_attachToWin, [](int) {});
}

void QvDataExportManager::DoExportSetting()
{
    // willExport runs before the sheet ends, and the chooser opens only after the sheet has ended.
    willExport();
    Sheet::end(m_exportSettingsPanel, 0);
    exportToTextFile();
}

void QvDataExportManager::CancelExportSetting()
{
    Sheet::end(m_exportSettingsPanel, 0);
}

void QvDataExportManager::setCustomFields(int tag)
{
    // Each preset string goes through setValueForKeyPath, so every bound widget is told. Tag 2,
    // for example, sets field_open_tag and field_close_tag to a quote and field_separator to a
    // comma.
    const ExportWriter::CustomStrings row = preset(tag);
    const QString values[] = {row.startOfFile,   row.endOfFile,     row.startOfRecord,  row.endOfRecord,
                              row.fieldOpenTag, row.fieldCloseTag, row.fieldSeparator, row.useEndOfRecordInLastRecord};
    for (int i = 0; i < customStringKeys().size(); ++i)
        setValueForKeyPath(Value(values[i]), customStringKeys()[i]);
}

void QvDataExportManager::adjustFileType()
{
    // With no chooser open there is nothing to adjust; the next chooser reads the format as it
    // opens.
    if (!m_savePanel)
        return;
    const QString extension = ExportWriter::extensionFor(m_fileFormatToSave.intValue());
    m_savePanel->setAllowedType({extension}, typeDescriptionFor(extension));
}

void QvDataExportManager::selectFileType(const QString& title)
{
    // The title is used as the extension itself.
    if (m_savePanel)
        m_savePanel->setAllowedType({title}, typeDescriptionFor(title));
}

// The field chooser

void QvDataExportManager::addSelectedToRight()
{
    transfer(m_leftKeyArrayController, m_rightKeyArrayController, m_leftKeyArrayController->selectedObjects());
}

void QvDataExportManager::addAllToRight()
{
    transfer(m_leftKeyArrayController, m_rightKeyArrayController, m_leftKeyArrayController->arrangedObjects());
}

void QvDataExportManager::removeSelectedFromRight()
{
    transfer(m_rightKeyArrayController, m_leftKeyArrayController, m_rightKeyArrayController->selectedObjects());
}

void QvDataExportManager::removeAllFromRight()
{
    transfer(m_rightKeyArrayController, m_leftKeyArrayController, m_rightKeyArrayController->arrangedObjects());
}

void QvDataExportManager::transfer(ArrayController* from, ArrayController* to, std::vector<DictionaryRef> fields)
{
    // The fields go to the end of the other list, in their order, and stay selected there.
    // (They are a copy: the arrangement they may come from changes on the way.)
    if (fields.empty())
        return;
    // Removal comes before adding, so a field is never in both lists at once. Moving B and C from
    // [A, B, C] to an empty right list leaves [A] on the left and [B, C] on the right, both
    // selected.
    from->removeObjects(fields);
    for (const DictionaryRef& field : fields)
        to->addObject(field);
    to->setSelectedObjects(fields);
}

void QvDataExportManager::moveUp()
{
    // With several selected, the last of them goes to just above the first.
    const DictionaryRef field = m_rightKeyArrayController->lastSelectedObject();
    // p is the first selected position and field the last selected one. With only C selected in
    // [A, B, C, D], p is 2: C is removed and put back at 1, giving [A, C, B, D].
    const qsizetype p = m_rightKeyArrayController->selectionIndex();
    // p is negative when nothing is selected, and 0 when the field is already at the top.
    if (!field || p <= 0)
        return;
    m_rightKeyArrayController->removeObjects({field});
    m_rightKeyArrayController->insertObjectAtArrangedIndex(field, p - 1);
}

void QvDataExportManager::moveDown()
{
    const DictionaryRef field = m_rightKeyArrayController->lastSelectedObject();
    const qsizetype p = m_rightKeyArrayController->selectionIndex();
    const qsizetype n = m_rightKeyArrayController->arrangedCount();
    // Nothing moves with no selection or when p is already the last position. With B selected in
    // [A, B, C], p is 1: B is removed, leaving [A, C], and inserted at 2, giving [A, C, B].
    if (!field || p < 0 || p >= n - 1)
        return;
    m_rightKeyArrayController->removeObjects({field});
    m_rightKeyArrayController->insertObjectAtArrangedIndex(field, p + 1);
}

// Writing

void QvDataExportManager::exportToTextFile()
{
    // A chooser type left from an earlier export is deleted before a new one is made; deleting
    // null does nothing.
    delete m_savePanel.data();
    m_savePanel = new SaveChooserType(this);
    // Dates follow the user's locale and time zone as they are when the chooser opens.
    const ExportWriter::DateStyle dates{QLocale(), QTimeZone::systemTimeZone()};
    const QString extension = ExportWriter::extensionFor(m_fileFormatToSave.intValue());
    m_savePanel->setAllowedType({extension}, typeDescriptionFor(extension));

    FileChooserOptions options;
    options.title = tr("Export Text File");
    options.prompt = tr("Export");
    options.accessory = m_exportPanelAccessoryView;
    options.suggestedName = m_suggestedFileName;
    options.directory = m_suggestedDirectory;
    // The format's extension is offered first, but allowsOtherFileTypes lets the user type another
    // one.
    options.allowedExtensions = {extension};
    options.typeDescription = typeDescriptionFor(extension);
    options.allowsOtherFileTypes = true;
    options.saveType = m_savePanel;

    // The manager may be gone when the chooser answers (the document locked or closed): then
    // nothing is written.
    QPointer<QvDataExportManager> guard(this);
    FileChooser::chooseToSave(m_attachToWin, options, [guard, dates](const QString& path) {
        // An empty path means the chooser was cancelled.
        if (!guard || path.isEmpty())
            return;
        // writeExport fills why when it can say what went wrong; otherwise a general message is
        // shown.
        QString why;
        if (!guard->writeExport(path, dates, &why)) {
            const Alert alert(tr("The export “%1” could not be saved.").arg(QFileInfo(path).fileName()),
                              why.isEmpty() ? tr("The file could not be written.") : why, {tr("OK")},
                              Alert::WarningStyle);
            alert.beginSheetModalForWindow(guard->m_attachToWin, {});
            return;
        }
        // didExport runs only after a write that succeeded.
        guard->didExport();
    });
}

bool QvDataExportManager::writeExport(const QString& path, const ExportWriter::DateStyle& dates, QString* why)
{
    // The right list's order is the order of the fields in the file.
    QString text = ExportWriter::exportText(*m_dataArray, *m_rightKeyArray, m_fileFormatToSave.intValue(), m_custom,
                                            m_useFieldNamesAsFirstRow.boolValue(), dates);
    // The file is written as UTF-8 whatever the format.
    QByteArray bytes = text.toUtf8();
    // The text, and after the write the bytes, are wiped once no longer needed, whether or not the
    // write succeeded.
    CryptoPrimitives::wipe(text);
    // The bytes reach the file only once all of them are on disk; the old file stays otherwise.
    const bool written = FileWrite::writeWholeFile(path, bytes, why);
    CryptoPrimitives::wipe(bytes);
    return written;
}

// Key-value coding

const QString* QvDataExportManager::customString(const QString& key) const
{
    const QString* fields[] = {&m_custom.startOfFile,   &m_custom.endOfFile,     &m_custom.startOfRecord,
                               &m_custom.endOfRecord,   &m_custom.fieldOpenTag,  &m_custom.fieldCloseTag,
                               &m_custom.fieldSeparator, &m_custom.useEndOfRecordInLastRecord};
    // The key's position in customStringKeys picks the pointer; a key that is not there gives
    // nullptr.
    const qsizetype index = customStringKeys().indexOf(key);
    return index < 0 ? nullptr : fields[index];
}

Value QvDataExportManager::valueForKeyPath(const QString& keyPath) const
{
    // Only the first segment names a member; the rest of the path is resolved on that member's
    // value, so "dataArray.x" reads m_dataArray and then asks it for "x".
    const qsizetype dot = keyPath.indexOf(u'.');
    const QString key = dot < 0 ? keyPath : keyPath.left(dot);
    Value value;
    if (const QString* string = customString(key))
        value = string->isNull() ? Value() : Value(*string);
    else if (key == QLatin1String(kFileFormatToSave))
        value = m_fileFormatToSave;
    else if (key == QLatin1String(kUseFieldNamesAsFirstRow))
        value = m_useFieldNamesAsFirstRow;
    else if (key == QLatin1String("suggestedFileName"))
        value = Value(m_suggestedFileName);
    else if (key == QLatin1String("dataArray"))
        value = Value(m_dataArray);
    else if (key == QLatin1String("leftKeyArray"))
        value = Value(m_leftKeyArray);
    else if (key == QLatin1String("rightKeyArray"))
        value = Value(m_rightKeyArray);
    else if (key == QLatin1String("allKeyArray"))
        value = Value(m_allKeyArray);
    // A key that matches nothing gives a default Value, and the rest of the path is then asked of
    // that.
    return dot < 0 ? value : value.valueForKeyPath(keyPath.mid(dot + 1));
}

bool QvDataExportManager::setValueForKeyPath(const Value& value, const QString& keyPath)
{
    // Here the whole key path has to match a key; dotted paths are not split. The const_cast only
    // removes the const from customString's result, which points into this object's own m_custom.
    if (QString* string = const_cast<QString*>(customString(keyPath))) {
        QString text = value.isNull() ? QString() : value.stringValue();
        // The flag is a word; a check box writes a boolean.
        if (keyPath == QLatin1String(kUseEndOfRecordInLastRecord) && value.isNumber())
            text = value.boolValue() ? QStringLiteral("YES") : QStringLiteral("NO");
        *string = text;
    } else if (keyPath == QLatin1String(kFileFormatToSave)) {
        m_fileFormatToSave = value;
    } else if (keyPath == QLatin1String(kUseFieldNamesAsFirstRow)) {
        m_useFieldNamesAsFirstRow = value;
    } else if (keyPath == QLatin1String("suggestedFileName")) {
        m_suggestedFileName = value.stringValue();
    } else {
        // A key that matches nothing is refused, and no change is signalled.
        return false;
    }
    // Every accepted set is signalled, even when the value did not change.
    emit valueChangedForKeyPath(keyPath);
    return true;
}
