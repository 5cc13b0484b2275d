/*
 * Builds the importer's Qt widgets from the Importer form and keeps them in step with a
 * QvDataImportManager, which holds all the state. ImportMappingModel shows one row per entry of
 * the manager's destination-field array. Each row takes its value from the record on show and its
 * destination from the manager's menu. DestinationDelegate edits that destination with a combo box
 * whose indices line up with the menu. ImporterWidgets wires the format and encoding pop-ups, the
 * buttons and the tools menu to manager calls, and its refresh reads the manager back into the
 * labels, buttons and table whenever the manager emits settingsChanged. prepareSettings rebuilds
 * the tools menu and the pop-ups from the manager's current menus.
 */
#include "exchange/ImporterWidgets.h"

#include "document/ArrayController.h"
#include "exchange/QvDataImportManager.h"
#include "platform/Sheet.h"
#include "toolkit/LongText.h"
#include "ui_Importer.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
// How much of a value in the file the mapping sheet shows.
constexpr qsizetype kShownValueLength = 256;
// The tip allows more than the cell's single line: up to this many characters, over at most
// kShownTipLines lines.
constexpr qsizetype kShownTipLength = 1000;
constexpr qsizetype kShownTipLines = 20;

// The accessory's choices and the codes behind them.
struct Choice {
    // QT_TRANSLATE_NOOP only marks the title for translation; the constructor translates it in the
    // Importer context when it adds the item.
    const char* title;
    // Stored as the pop-up item's data and sent to the manager as is; the codes are not
    // contiguous, so the item index never stands in for them.
    int code;
};
constexpr Choice kFormats[] = {
    {QT_TRANSLATE_NOOP("Importer", "Automatic"), 0},
    {QT_TRANSLATE_NOOP("Importer", "Tab"), 1},
    {QT_TRANSLATE_NOOP("Importer", "Comma"), 2},
    {QT_TRANSLATE_NOOP("Importer", "Semicolon"), 3},
};
constexpr Choice kEncodings[] = {
    {QT_TRANSLATE_NOOP("Importer", "Automatic"), 0},
    {QT_TRANSLATE_NOOP("Importer", "UTF-8"), 1},
    {QT_TRANSLATE_NOOP("Importer", "UTF-16"), 10},
    {QT_TRANSLATE_NOOP("Importer", "UTF-16 Big-Endian"), 11},
    {QT_TRANSLATE_NOOP("Importer", "UTF-16 Little-Endian"), 12},
    {QT_TRANSLATE_NOOP("Importer", "UTF-32"), 20},
    {QT_TRANSLATE_NOOP("Importer", "UTF-32 Big-Endian"), 21},
    {QT_TRANSLATE_NOOP("Importer", "UTF-32 Little-Endian"), 22},
    {QT_TRANSLATE_NOOP("Importer", "Mac OS Roman"), 30},
    {QT_TRANSLATE_NOOP("Importer", "ASCII"), 50},
};

// Gives each tool's menu action a fixed object name, set in prepareSettings, that does not depend
// on its translated title.
const char* toolName(QvDataImportManager::Tool tool)
{
    switch (tool) {
    case QvDataImportManager::Tool::Reset:
        return "ResetImportFields";
    case QvDataImportManager::Tool::Cascade:
        return "AssignCascadeImportFields";
    case QvDataImportManager::Tool::AllToNewColumn:
        return "AllImportFieldsToCreateNewColumn";
    case QvDataImportManager::Tool::FromFirstRow:
        return "tryAssignFromFirstRow";
    }
    return "";
}

// Escape or a close button would hide the sheet while its work goes on
// unseen, and an import started again then adds the same rows twice.
class ProgressSheet : public QDialog {
public:
    ProgressSheet()
    {
        // With CustomizeWindowHint and only the title hint, the window gets a title bar but no
        // close button.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }
    // QDialog routes Escape through reject; the empty body leaves the sheet open, so only the
    // manager's own calls end it.
    void reject() override {}
};

// Keeps the pop-up's indices equal to the manager's menu indices: item 1 of the menu is not added,
// and a separator takes its place. For a menu of four items, entries 0, 2 and 3 appear at indices
// 0, 2 and 3, which the model's EditRole value and setData's refusal of 1 rely on.
void fillDestinations(QComboBox* popup, const QStringList& items)
{
    // Cleared first so the same pop-up can be refilled when the menu changes length (see
    // setEditorData).
    popup->clear();
    for (int i = 0; i < items.size(); ++i) {
        if (i == 1)
            popup->insertSeparator(1);
        else
            popup->addItem(items.at(i));
    }
}
} // namespace

// The mapping model

ImportMappingModel::ImportMappingModel(QvDataImportManager* manager, QObject* parent)
    : QAbstractTableModel(parent), m_manager(manager)
{
}

// m_rows is the count taken at the last refresh, not the manager's live count, so the view and the
// model agree between resets.
int ImportMappingModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ImportMappingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImportMappingModel::data(const QModelIndex& index, int role) const
{
    // A row at or past m_rows can come from an index made before the manager's array shrank and
    // before refresh ran.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    // Each row's mapping dictionary holds the destination and the import flag; a row with no
    // dictionary shows nothing.
    const DictionaryRef mapping = m_manager->destFieldArray()->objectAtIndex(index.row()).dictionary();
    if (!mapping)
        return {};
    const int destination = mapping->objectForKey(QvDataImportManager::kDestination).intValue();
    switch (index.column()) {
    case ValueColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            // The value comes from the record the manager currently shows, at the same position as
            // the mapping row, so moving to another record changes only this column.
            const DictionaryRef element = m_manager->arrayImportRecord()->arrangedObjectAt(index.row());
            const QString value = element ? element->objectForKey(QvDataImportManager::kElement).stringValue() : QString();
            // The cell and its tip lay out all they are given: a field of megabytes shows its beginning.
            return role == Qt::DisplayRole ? LongText::head(value, kShownValueLength, 1)
                                           : LongText::head(value, kShownTipLength, kShownTipLines);
        }
        break;
    case FlagColumn:
        if (role == Qt::DisplayRole)
            return mapping->objectForKey(QvDataImportManager::kImportFlag).stringValue();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case DestinationColumn:
        // QList::value gives an empty string for a destination outside the menu instead of
        // failing.
        if (role == Qt::DisplayRole)
            return m_manager->destinationMenu().value(destination);
        // The delegate reads this index to select the pop-up entry.
        if (role == Qt::EditRole)
            return destination;
        break;
    }
    return {};
}

bool ImportMappingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != DestinationColumn || role != Qt::EditRole)
        return false;
    const int destination = value.toInt();
    // -1 comes from a combo box with nothing chosen, 1 is the separator's index, and anything at
    // or past the menu's end names no destination. For a menu of five items, only 0, 2, 3 and 4
    // pass.
    if (destination == 1 || destination < 0 || destination >= m_manager->destinationMenu().size())
        return false; // the separator, or nothing chosen
    // The model emits no dataChanged here; the cell shows the new destination after the next
    // refresh.
    m_manager->chooseDestination(index.row(), destination);
    return true;
}

QVariant ImportMappingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1, as in each pop-up's accessible name.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ValueColumn:
        return tr("Value in the file");
    case FlagColumn:
        // The narrow flag column (28 pixels, set by ImporterWidgets) has no title.
        return QString();
    case DestinationColumn:
        return tr("Import as");
    }
    return {};
}

Qt::ItemFlags ImportMappingModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the destination column is editable, so edit triggers open no editor on the value or
    // flag cells.
    if (index.column() == DestinationColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void ImportMappingModel::refresh()
{
    const int rows = int(m_manager->destFieldArray()->count());
    // A change in count needs a reset, which also makes the view drop its persistent pop-ups; with
    // the same count, dataChanged over every cell keeps them. From 5 rows to 5 it signals (0,0) to
    // (4,2); from 5 rows to 7 it resets.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (rows > 0) {
        // With zero rows there is no valid range, so nothing is signalled.
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
    }
}

// The destination pop-up

DestinationDelegate::DestinationDelegate(QvDataImportManager* manager, QObject* parent)
    : QStyledItemDelegate(parent), m_manager(manager)
{
}

QWidget* DestinationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* popup = new QComboBox(parent);
    popup->setObjectName(QStringLiteral("popupButtonCell"));
    // Rows are named from 1, as in the vertical header.
    popup->setAccessibleName(tr("Import column %1 as").arg(index.row() + 1));
    fillDestinations(popup, m_manager->destinationMenu());
    // createEditor is const, but commitData is a signal on the delegate, so a non-const pointer is
    // needed to emit it.
    auto* self = const_cast<DestinationDelegate*>(this);
    // Persistent editors never close, so a commit on close would not come; committing on activated
    // writes each choice to the model at once through setModelData.
    connect(popup, &QComboBox::activated, self, [self, popup] { emit self->commitData(popup); });
    return popup;
}

void DestinationDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* popup = static_cast<QComboBox*>(editor);
    // A pop-up made before the menu changed length is refilled so that its indices match the menu
    // again.
    if (popup->count() != m_manager->destinationMenu().size())
        fillDestinations(popup, m_manager->destinationMenu());
    // The pop-up's signals are blocked while it is set to the model's value, so this setting is
    // not taken for a choice.
    const QSignalBlocker blocker(popup);
    popup->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void DestinationDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The index goes in unchecked; setData refuses the separator and -1.
    model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
}

// The widgets

ImporterWidgets::ImporterWidgets(QvDataImportManager* manager) : m_manager(manager), m_ui(std::make_unique<Ui::Importer>())
{
    // The container parents the whole form so every view exists before some of them are moved into
    // sheets; it is hidden at once.
    m_container = new QWidget;
    m_ui->setupUi(m_container);
    m_container->hide();
    // Tracked with QPointer so the destructor can delete it even after it has been placed in a
    // chooser.
    m_accessory = m_ui->importPanelAccessoryView;

    for (const Choice& choice : kFormats)
        m_ui->formatPopup->addItem(QCoreApplication::translate("Importer", choice.title), choice.code);
    for (const Choice& choice : kEncodings)
        m_ui->encodingPopup->addItem(QCoreApplication::translate("Importer", choice.title), choice.code);
    // The separator sits after Automatic and UTF-8; each item still carries its code, so the shift
    // in indices does not reach the manager.
    m_ui->encodingPopup->insertSeparator(2);
    // The manager is the connection's context, so these lambdas stop running once it is destroyed.
    QObject::connect(m_ui->formatPopup, &QComboBox::currentIndexChanged, manager, [this] {
        m_manager->setFileFormatToImport(m_ui->formatPopup->currentData().toInt());
    });
    QObject::connect(m_ui->encodingPopup, &QComboBox::currentIndexChanged, manager, [this] {
        m_manager->setFileEncodeToImport(m_ui->encodingPopup->currentData().toInt());
    });

    // The model and the delegate are children of the table and are deleted with it.
    m_model = new ImportMappingModel(manager, m_ui->mappingTable);
    m_ui->mappingTable->setModel(m_model);
    m_ui->mappingTable->setItemDelegateForColumn(ImportMappingModel::DestinationColumn,
                                                 new DestinationDelegate(manager, m_ui->mappingTable));
    // Tables above kPersistentPopups rows get no persistent pop-ups, so any edit trigger opens one
    // for the cell.
    m_ui->mappingTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    QHeaderView* header = m_ui->mappingTable->horizontalHeader();
    header->setSectionResizeMode(ImportMappingModel::ValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ImportMappingModel::FlagColumn, QHeaderView::Fixed);
    header->resizeSection(ImportMappingModel::FlagColumn, 28);
    header->setSectionResizeMode(ImportMappingModel::DestinationColumn, QHeaderView::Fixed);
    header->resizeSection(ImportMappingModel::DestinationColumn, 200);
    // Rows are 14 pixels taller than the text to leave room for a combo box.
    m_ui->mappingTable->verticalHeader()->setDefaultSectionSize(m_ui->mappingTable->fontMetrics().height() + 14);

    // Left empty here; prepareSettings fills it from the manager's tools.
    auto* tools = new QMenu(m_ui->toolsPopUpButton);
    tools->setObjectName(QStringLiteral("toolsMenu"));
    m_ui->toolsPopUpButton->setMenu(tools);

    QObject::connect(m_ui->previousButton, &QPushButton::clicked, manager, &QvDataImportManager::showPrevRecord);
    QObject::connect(m_ui->nextButton, &QPushButton::clicked, manager, &QvDataImportManager::showNextRecord);
    QObject::connect(m_ui->cancelButton, &QPushButton::clicked, manager, &QvDataImportManager::CancelImportSetting);
    QObject::connect(m_ui->importButton, &QPushButton::clicked, manager, &QvDataImportManager::DoImport);
    // The flag is set before firstRowSetFieldsNameSelected runs, so the manager reacts with the
    // new value.
    QObject::connect(m_ui->firstRowOption, &QCheckBox::clicked, manager, [this](bool checked) {
        m_manager->setUseFirstRecordAsFieldsName(checked);
        m_manager->firstRowSetFieldsNameSelected();
    });

    // makeSheet adds each view to a dialog's layout, which takes it out of the hidden container.
    m_settingsPanel = makeSheet(m_ui->importSettingsView, QStringLiteral("importSettingsPanel"), new QDialog);
    m_settingsPanel->setWindowTitle(QObject::tr("Import Text File"));
    m_settingsPanel->resize(640, 480);
    m_loadingSheet = makeSheet(m_ui->loadingFileView, QStringLiteral("loadingFileSheet"), new ProgressSheet);
    m_importingSheet = makeSheet(m_ui->importingFileView, QStringLiteral("importingFileSheet"), new ProgressSheet);

    // m_container is the context, so the connection ends when the destructor deletes the
    // container.
    QObject::connect(manager, &QvDataImportManager::settingsChanged, m_container, [this] { refresh(); });
}

ImporterWidgets::~ImporterWidgets()
{
    // Sheets deleted while attached end without an answer.
    delete m_settingsPanel.data();
    // QPointer yields null for a sheet already destroyed, and deleting null does nothing.
    delete m_loadingSheet.data();
    delete m_importingSheet.data();
    // The accessory may still be in a chooser that has not ended.
    delete m_accessory.data();
    // The container goes last; the views placed in sheets are no longer its children by then.
    delete m_container.data();
}

QDialog* ImporterWidgets::makeSheet(QWidget* content, const QString& name, QDialog* dialog)
{
    // Adding to the layout parents the content to the dialog.
    dialog->setObjectName(name);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(content);
    return dialog;
}

QWidget* ImporterWidgets::accessory() const { return m_ui->importPanelAccessoryView; }

void ImporterWidgets::resetAccessory()
{
    // Each change emits currentIndexChanged, which sends code 0 to the manager; a pop-up already
    // at Automatic emits nothing, so nothing is sent.
    m_ui->formatPopup->setCurrentIndex(0);
    m_ui->encodingPopup->setCurrentIndex(0);
}

void ImporterWidgets::prepareSettings()
{
    QMenu* tools = m_ui->toolsPopUpButton->menu();
    // Cleared so that repeated calls do not add the tools twice.
    tools->clear();
    for (const QvDataImportManager::ToolItem& item : m_manager->toolsMenu()) {
        QAction* action = tools->addAction(item.title);
        action->setObjectName(QLatin1String(toolName(item.tool)));
        const QvDataImportManager::Tool tool = item.tool;
        // The tool is captured by value, so each action applies its own tool after the loop has
        // moved on.
        QObject::connect(action, &QAction::triggered, m_manager, [this, tool] { m_manager->applyTool(tool); });
    }
    // Pop-ups made before take the new items.
    m_model->refresh();
    QTableView* table = m_ui->mappingTable;
    // The model is refreshed first so that rowCount matches the manager; every pop-up is then
    // closed, and refresh and openPopups make new ones from the current menu.
    for (int row = 0; row < m_model->rowCount(); ++row)
        table->closePersistentEditor(m_model->index(row, ImportMappingModel::DestinationColumn));
    refresh();
    // Opens the pop-ups even while the sheet is not yet visible, which refresh alone would not do.
    openPopups();
}

void ImporterWidgets::openPopups()
{
    QTableView* table = m_ui->mappingTable;
    // Above 300 rows no pop-up opens at all, not even for the first rows: a table of 301 rows is
    // edited by trigger only.
    if (m_model->rowCount() > kPersistentPopups)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, ImportMappingModel::DestinationColumn);
        // Pop-ups already open are kept, so a call after refresh adds only the rows that lack one.
        if (!table->isPersistentEditorOpen(index))
            table->openPersistentEditor(index);
    }
}

void ImporterWidgets::refresh()
{
    // Guards against a settingsChanged emitted while this runs, which would otherwise call refresh
    // again from inside itself.
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_model->refresh();
    // While the sheet is down (a file being loaded or imported) its pop-ups
    // would only be made to be thrown away: it makes them afresh as it opens.
    if (m_settingsPanel && m_settingsPanel->isVisible())
        openPopups();
    // The record index starts at 1: with 5 records, the first shows "Record 1 of 5" with previous
    // disabled, and on the fifth next is disabled.
    m_ui->recordLabel->setText(QObject::tr("Record %1 of %2")
                                   .arg(m_manager->currentRecordIndex())
                                   .arg(m_manager->arrayImportController()->arrangedCount()));
    m_ui->previousButton->setEnabled(m_manager->currentRecordIndex() > 1);
    m_ui->nextButton->setEnabled(m_manager->currentRecordIndex() < m_manager->arrayImportController()->arrangedCount());
    m_ui->importedFieldsLabel->setText(QObject::tr("Fields to import: %1").arg(m_manager->numberOfImportedFields()));
    // setChecked does not emit clicked, so showing the manager's flag sends nothing back to it.
    m_ui->firstRowOption->setChecked(m_manager->useFirstRecordAsFieldsName());
    m_ui->firstRowOption->setEnabled(m_manager->enableFirstRecAsNameOption());
    m_ui->firstRowOption->setVisible(!m_manager->notVisibleFirstRecAsNameOption());
    m_refreshing = false;
}

void ImporterWidgets::showImportProgress(qsizetype done, qsizetype total)
{
    // A bar that fills as the rows go in; a range of 0 to 0 would only show it busy.
    QProgressBar* bar = m_ui->importingFileSheetProgressIndicator;
    // A total of 0 gives a range of 0 to 1, which keeps the bar from showing busy; done is capped
    // at the maximum, so 150 of 100 shows full.
    const int scale = int(std::max<qsizetype>(total, 1));
    // The range is set only when it changes.
    if (bar->maximum() != scale)
        bar->setRange(0, scale);
    bar->setValue(int(std::min<qsizetype>(done, scale)));
}
