/*
 * Reads a delimited text file on a worker thread, splits it into rows of fields, lets the user map
 * each column to a destination on a settings sheet, then builds one record per row and hands them
 * to addRecordToDestination. loadDataFromFile creates a Reading shared by the worker and a
 * completion posted to the main queue. finishLoading moves the rows into m_rows, gives the import
 * controller one placeholder per row and the mapping array one entry per column. DoImport then
 * walks m_rows in slices through importSomeRows and inserts every record only at the end.
 * stopReading and stopImport cancel either phase, and dropped field texts are wiped with
 * CryptoPrimitives::wipe.
 */
#include "exchange/QvDataImportManager.h"

#include "document/ArrayController.h"
#include "encryption/CryptoPrimitives.h"
#include "exchange/DelimitedTextSplitter.h"
#include "exchange/ImporterWidgets.h"
#include "platform/Alert.h"
#include "platform/FileChooser.h"
#include "platform/MainQueue.h"
#include "platform/Sheet.h"

#include <QDialog>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <atomic>
#include <functional>

#include <cmath>
#include <limits>

// Mapping rows carry kDestination and kImportFlag. The row views built by importedRowAt carry
// kElements, a list of dictionaries that each hold one kElement text. kFlagOn is the flag text of
// a mapped column.
const QString QvDataImportManager::kDestination = QStringLiteral("destination");
const QString QvDataImportManager::kImportFlag = QStringLiteral("importFlag");
const QString QvDataImportManager::kElement = QStringLiteral("element");
const QString QvDataImportManager::kElements = QStringLiteral("elements");
const QString QvDataImportManager::kFlagOn = QStringLiteral("»");

namespace {

// Splits the lines at the separator of a format, telling the sink of every record.
void splitLines(const QList<QStringView>& lines, char16_t separator, DelimitedTextSplitter::Sink& sink)
{
    // The splitter calls the sink's beginRecord, field and endRecord for each record it finds in
    // the lines.
    DelimitedTextSplitter(lines, separator).split(sink);
}

// Counts every field of every record. The total is a double so that detectFormat can compare it
// directly with its tab count.
struct FieldCounter : DelimitedTextSplitter::Sink {
    double total = 0;
    void beginRecord() override {}
    void field(QStringView) override { total += 1; }
    void endRecord() override {}
};

// Builds rows; empty fields are only counted until text follows, so that a
// line of nothing but separators costs no memory.
struct RowBuilder : DelimitedTextSplitter::Sink {
    // The rows vector is owned by the caller, and each finished record is pushed onto it. widest
    // is the field count of the longest kept row.
    explicit RowBuilder(std::vector<QStringList>* into) : rows(into) {}
    std::vector<QStringList>* rows;
    qsizetype widest = 0;
    bool overflow = false;
    QStringList current;
    qsizetype count = 0;
    qsizetype pendingEmpty = 0;
    qsizetype lastWidth = 0;

    void beginRecord() override
    {
        current.clear();
        // Rows of a file are mostly alike: the next one is made as wide as the last.
        current.reserve(std::min(lastWidth, QvDataImportManager::kMaximumColumns));
        count = 0;
        pendingEmpty = 0;
    }
    void flushEmpty()
    {
        for (; pendingEmpty > 0; --pendingEmpty)
            current.append(QStringLiteral(""));
    }
    void field(QStringView text) override
    {
        // Once a row has gone past kMaximumColumns, nothing more is collected; rowsOfLines then
        // throws away all rows.
        if (overflow)
            return;
        ++count;
        if (text.isEmpty()) {
            ++pendingEmpty;
            return;
        }
        // Only a field with text can trip the limit here. Empty fields past the limit are merely
        // counted, and endRecord checks that count.
        if (count > QvDataImportManager::kMaximumColumns) {
            overflow = true;
            return;
        }
        flushEmpty();
        current.append(text.toString());
    }
    void endRecord() override
    {
        if (overflow || current.isEmpty())
            return; // nothing but empty fields: no record
        // A row made of some text followed by many empty fields reaches this point with count over
        // the limit, because the empty fields were never appended.
        if (count > QvDataImportManager::kMaximumColumns) {
            overflow = true;
            return;
        }
        // Trailing empty fields are kept once a row has text. For example, "a,,b,," gives count 5:
        // "a", then an empty field held as pending, then "b" flushes one "", then two more pending
        // fields are flushed here, so the row is a, "", b, "", "".
        flushEmpty();
        widest = std::max(widest, current.size());
        lastWidth = current.size();
        rows->push_back(std::move(current));
        // The moved-from list is replaced with a fresh one, so the next beginRecord starts from a
        // known empty state.
        current = QStringList();
    }
};

// The views point into the strings of lines, so they are valid only while that list lives. Both
// callers use them within the same call.
QList<QStringView> viewsOf(const QStringList& lines)
{
    QList<QStringView> views;
    views.reserve(lines.size());
    for (const QString& line : lines)
        views.append(line);
    return views;
}

} // namespace

// Null arrays are replaced with empty ones, so later code never tests them. The three controllers
// are children of this object, so Qt deletes them with it.
QvDataImportManager::QvDataImportManager(const ArrayRef& dataArray, const ArrayRef& keyArray, QvImporter* sender)
    : m_outsideDataArray(dataArray ? dataArray : Array::create()),
      m_outsideKeyArray(keyArray ? keyArray : Array::create()),
      m_requester(sender),
      m_destFieldArray(Array::create())
{
    m_arrayImportController = new ArrayController(this);
    m_arrayImportController->setObjectName(QStringLiteral("arrayImportController"));
    m_arrayImportRecord = new ArrayController(this);
    m_arrayImportRecord->setObjectName(QStringLiteral("arrayImportRecord"));
    m_destFieldArrayController = new ArrayController(this);
    m_destFieldArrayController->setObjectName(QStringLiteral("destFieldArrayController"));
    m_destFieldArrayController->setContent(m_destFieldArray);
    m_arrayImportController->setContent(Array::create());
    m_arrayImportRecord->setContent(Array::create());
    // The record view follows selection and arrangement changes, except while m_holdRecordView is
    // set during bulk changes. This avoids one redraw per step.
    connect(m_arrayImportController, &Observable::valueChangedForKeyPath, this, [this](const QString& keyPath) {
        if (!m_holdRecordView
            && (keyPath == QLatin1String("selectionIndexes") || keyPath == QLatin1String("arrangedObjects")))
            showRecordOnShow();
    });
    // It only fills the fixed menus. The widgets are created lazily by widgets().
    loadMyNibFile();
}

QvDataImportManager::QvDataImportManager() : QvDataImportManager(Array::create(), Array::create(), nullptr) {}

// The worker thread must be joined before the members it writes through Reading go away, and
// destroying a joinable std::thread would terminate the program.
QvDataImportManager::~QvDataImportManager()
{
    stopReading();
    // The sheets go first: they show the rows.
    m_widgets.reset();
    m_imported.clear();
    clearRows();
}

// The first-record options go back to their defaults (don't skip it, don't use it as names, option
// enabled). Listeners hear about the change once.
void QvDataImportManager::setDataArray(const ArrayRef& dataArray, const ArrayRef& keyArray)
{
    m_outsideDataArray = dataArray ? dataArray : Array::create();
    m_outsideKeyArray = keyArray ? keyArray : Array::create();
    m_doNotImportFirstRecord = false;
    m_useFirstRecordAsFieldsName = false;
    m_enableFirstRecAsNameOption = true;
    emit settingsChanged();
}

// Always succeeds, because nothing is loaded from outside.
bool QvDataImportManager::loadMyNibFile()
{
    // The interface file's fixed items; its widgets are made when a sheet is first shown.
    m_destinationMenu = {tr("Do not import"), QString()};
    m_toolsMenu = {{tr("Reset"), Tool::Reset},
                   {tr("Cascade"), Tool::Cascade},
                   {tr("All to New Column"), Tool::AllToNewColumn},
                   {tr("From First Row"), Tool::FromFirstRow}};
    return true;
}

void QvDataImportManager::setDoNotImportFirstRecord(bool skip)
{
    m_doNotImportFirstRecord = skip;
    emit settingsChanged();
}

void QvDataImportManager::setUseFirstRecordAsFieldsName(bool use)
{
    m_useFirstRecordAsFieldsName = use;
    emit settingsChanged();
}

void QvDataImportManager::setEnableFirstRecAsNameOption(bool enable)
{
    m_enableFirstRecAsNameOption = enable;
    emit settingsChanged();
}

void QvDataImportManager::setNotVisibleFirstRecAsNameOption(bool hidden)
{
    m_notVisibleFirstRecAsNameOption = hidden;
    emit settingsChanged();
}

// Base version returns null, which makes importSomeRows skip every row. A subclass has to return a
// record for anything to be imported.
DictionaryRef QvDataImportManager::createNewObjectToImport()
{
    qWarning("[QvDataImportManager createNewObjectToImport] must be subclassed");
    return nullptr;
}

void QvDataImportManager::addRecordToDestination(const DictionaryRef& record)
{
    m_outsideDataArray->addObject(Value(record));
}

// An out-of-range row gives an empty list. Otherwise the caller gets its own copy of the row's
// fields.
QStringList QvDataImportManager::fieldsOfRow(qsizetype row) const
{
    if (row < 0 || row >= importedRowCount())
        return {};
    return m_rows[std::size_t(row)];
}

// Builds the element dictionaries on demand from m_rows, so the placeholders in the import
// controller stay empty. Returns null for a row out of range, including -1 when nothing is
// selected.
DictionaryRef QvDataImportManager::importedRowAt(qsizetype row) const
{
    if (row < 0 || row >= importedRowCount())
        return nullptr;
    ArrayRef elements = Array::create();
    for (const QString& text : m_rows[std::size_t(row)])
        elements->addObject(Value(Dictionary::create({{kElement, Value(text)}})));
    return Dictionary::create({{kElements, Value(elements)}});
}

// On top of releaseRows, this drops the record that was kept from the first row for column names.
void QvDataImportManager::clearRows()
{
    releaseRows();
    if (m_firstRowToImportUsedForColumnNames)
        m_firstRowToImportUsedForColumnNames.reset();
}

// Rows that importSomeRows already emptied have nothing left to wipe. shrink_to_fit also frees the
// vector's capacity.
void QvDataImportManager::releaseRows()
{
    // Texts the records share are theirs now; only the others are wiped.
    for (QStringList& row : m_rows)
        for (QString& field : row)
            CryptoPrimitives::wipe(field);
    m_rows.clear();
    m_rows.shrink_to_fit();
    {
        // The record view follows once, when the rows are gone, rather than at each step.
        const QScopedValueRollback hold(m_holdRecordView, true);
        m_arrayImportController->content()->removeAllObjects();
        m_arrayImportController->rearrangeObjects();
    }
    // Called after the hold is lifted, so the record view is refreshed exactly once and shows an
    // empty record.
    showRecordOnShow();
}

// Loading

void QvDataImportManager::loadDataForWin(QWidget* window)
{
    // Format and encoding go back to 0 before the chooser opens. Its accessory view can change
    // them while the chooser is up.
    m_fileEncodeToImport = 0;
    m_fileFormatToImport = 0;
    m_attachToWin = window;
    FileChooserOptions options;
    options.title = tr("Import Text File");
    options.prompt = tr("Import");
    options.typeDescription = tr("Text Files");
    options.allowedExtensions = {QStringLiteral("txt"), QStringLiteral("TXT"), QStringLiteral("text"),
                                 QStringLiteral("TEXT"), QStringLiteral("csv"), QStringLiteral("CSV"),
                                 QStringLiteral("tsv"), QStringLiteral("TSV")};
    widgets().resetAccessory();
    options.accessory = importPanelAccessoryView();
    QPointer<QvDataImportManager> guard(this);
    FileChooser::chooseToOpen(window, options, [guard](const QStringList& paths) {
        // Only the first chosen path is used. A cancelled chooser, or a manager that no longer
        // exists, ends the call here.
        if (!guard || paths.isEmpty())
            return;
        const QString path = paths.first();
        // After the chooser has gone; dropped with the manager.
        MainQueue::post(guard, [guard, path] {
            // Format and encoding are read when the posted call runs, so the values the accessory
            // left behind are the ones used.
            guard->loadDataFromFile(path, guard->m_fileFormatToImport, guard->m_fileEncodeToImport);
        });
    });
}

// Loads with format and encoding 0, without going through the chooser.
void QvDataImportManager::loadDataFromFile(const QString& path, QWidget* window)
{
    m_attachToWin = window;
    loadDataFromFile(path, 0, 0);
}

int QvDataImportManager::detectFormat(const QStringList& lines)
{
    return detectFormat(viewsOf(lines));
}

// Counts the fields each separator would produce and chooses the separator with the strictly
// largest total; any tie falls back to tab. For example, "a,b,c" gives tab 1, comma 3 and
// semicolon 1, so comma wins. "a,b;c" gives tab 1, comma 2 and semicolon 2, so neither beats the
// other and tab is returned.
int QvDataImportManager::detectFormat(const QList<QStringView>& lines)
{
    FieldCounter comma, semicolon;
    double tab = 0;
    bool quoted = false;
    for (const QStringView line : lines) {
        // An empty line adds nothing to the tab count. Any other line adds its tabs plus one.
        if (!line.isEmpty())
            tab += double(line.count(u'\t') + 1);
        quoted = quoted || line.contains(u'"');
    }
    // A quote may hide separators inside a field, so the splitter counts the real fields. Without
    // quotes, plain character counts give the same answer more cheaply.
    if (quoted) {
        splitLines(lines, u',', comma);
        splitLines(lines, u';', semicolon);
    } else {
        // Without quotes every line is a record of its separators plus one.
        const DelimitedTextSplitter blanks(lines, u',');
        for (const QStringView line : lines) {
            if (blanks.isBlank(line))
                continue;
            comma.total += double(line.count(u',') + 1);
            semicolon.total += double(line.count(u';') + 1);
        }
    }
    if (comma.total > tab && comma.total > semicolon.total)
        return CommaFormat;
    if (semicolon.total > comma.total && semicolon.total > tab)
        return SemicolonFormat;
    return TabFormat;
}

bool QvDataImportManager::rowsOfLines(const QStringList& lines, int format, std::vector<QStringList>* rows,
                                      qsizetype* widest)
{
    return rowsOfLines(viewsOf(lines), format, rows, widest);
}

// On success the rows are appended to *rows and *widest receives the longest row. An unknown
// format gives no rows but still returns true; the caller checks the format range first.
bool QvDataImportManager::rowsOfLines(const QList<QStringView>& lines, int format, std::vector<QStringList>* rows,
                                      qsizetype* widest)
{
    RowBuilder builder(rows);
    switch (format) {
    case TabFormat:
        splitLines(lines, u'\t', builder);
        break;
    case CommaFormat:
        splitLines(lines, u',', builder);
        break;
    case SemicolonFormat:
        splitLines(lines, u';', builder);
        break;
    default:
        break;
    }
    // Too many columns in any line discards every row already built, including the partial one.
    // The texts are wiped before the lists are dropped.
    if (builder.overflow) {
        for (QStringList& row : *rows)
            for (QString& field : row)
                CryptoPrimitives::wipe(field);
        rows->clear();
        for (QString& field : builder.current)
            CryptoPrimitives::wipe(field);
        if (widest)
            *widest = 0;
        return false;
    }
    if (widest)
        *widest = builder.widest;
    return true;
}

namespace {
// Only the first record is collected, and empty fields are kept, unlike RowBuilder.
QStringList componentsOfRow(const QString& line, char16_t separator)
{
    // One record; its empty fields are kept as the row has them.
    struct Collector : DelimitedTextSplitter::Sink {
        QStringList fields;
        bool done = false;
        void beginRecord() override {}
        void field(QStringView text) override
        {
            if (!done)
                fields.append(text.toString());
        }
        // Setting done stops collecting after the first record, so later records in the same input
        // are ignored.
        void endRecord() override { done = true; }
    } collector;
    splitLines(QList<QStringView>{QStringView(line)}, separator, collector);
    return collector.fields;
}
} // namespace

QStringList QvDataImportManager::componentsOfCsvRow(const QString& line)
{
    return componentsOfRow(line, u',');
}

QStringList QvDataImportManager::componentsOfCsvUsingSemicolonRow(const QString& line)
{
    return componentsOfRow(line, u';');
}

// One file read and split off the main thread. The thread writes only the
// results and reads only the request; the main thread looks at the results
// once they come back through the main queue.
struct QvDataImportManager::Reading {
    // Rows that were never moved out to the manager (a stopped or failed reading) are wiped when
    // the last owner lets go.
    ~Reading()
    {
        for (QStringList& row : rows)
            for (QString& field : row)
                CryptoPrimitives::wipe(field);
    }

    // Request.
    QString path;
    int fileType = 0;
    int fileEncoding = 0;
    // Used from the worker thread to call the two adjust hooks.
    QvDataImportManager* hooks = nullptr;
    // Set by the main thread in stopReading and read by the worker between steps.
    std::atomic<bool> cancelled{false};
    // Results.
    LoadFailure failure = LoadFailure::None;
    std::vector<QStringList> rows;
    qsizetype widest = 0;
    // Main thread only.
    QPointer<QvDataImportManager> manager;
};

namespace {
// Runs on the worker. It leaves failure as None with no rows when cancelled. The result is then
// ignored, because stopReading has already detached the Reading from the manager.
void readAndSplit(QvDataImportManager::LoadFailure& failure, const QString& path, int fileType, int fileEncoding,
                  std::vector<QStringList>& rows, qsizetype& widest, const std::atomic<bool>& cancelled,
                  const std::function<QString(const QString&)>& adjustText,
                  const std::function<QList<QStringView>(const QList<QStringView>&)>& adjustLines)
{
    using LoadFailure = QvDataImportManager::LoadFailure;
    QvSmartStringFileReader::Failure readFailure = QvSmartStringFileReader::Failure::None;
    std::optional<QString> read = QvSmartStringFileReader::autoReadFromFile(path, fileEncoding, &readFailure);
    if (!read) {
        // Reader failures map to the manager's own: TooLarge and NotDecodable pass through, and
        // any other failure becomes CannotRead.
        failure = readFailure == QvSmartStringFileReader::Failure::TooLarge ? LoadFailure::TooLarge
            : readFailure == QvSmartStringFileReader::Failure::NotDecodable ? LoadFailure::NotDecodable
                                                                             : LoadFailure::CannotRead;
        return;
    }
    if (cancelled) {
        CryptoPrimitives::wipe(*read);
        return;
    }
    QvSmartStringFileReader::replaceStringWithNewline(&*read);
    QString text = adjustText(*read);
    CryptoPrimitives::wipe(*read);
    // The lines are views into the one text: no copy of the file in many small pieces.
    const QList<QStringView> lines = adjustLines(QStringView(text).split(u'\n'));
    int format = fileType;
    if (format == QvDataImportManager::AutomaticFormat && !cancelled)
        format = QvDataImportManager::detectFormat(lines);
    if (!cancelled) {
        // Only tab, comma and semicolon are accepted; any other value, including an unresolved
        // automatic one, is UnknownFormat.
        if (format < QvDataImportManager::TabFormat || format > QvDataImportManager::SemicolonFormat)
            failure = LoadFailure::UnknownFormat;
        else if (!QvDataImportManager::rowsOfLines(lines, format, &rows, &widest))
            failure = LoadFailure::TooManyColumns;
        else if (rows.empty())
            failure = LoadFailure::NoRows;
    }
    CryptoPrimitives::wipe(text);
}
} // namespace

// Called again while busy, it cancels the running import and reading first and drops the old rows,
// so only one Reading is ever live.
void QvDataImportManager::loadDataFromFile(const QString& path, int fileType, int fileEncoding)
{
    stopImport();
    // stopReading also joins the old thread. Assigning a new thread to a joinable std::thread
    // would terminate the program.
    stopReading();
    clearRows();
    m_lastEncoding = fileEncoding;

    // The shared pointer keeps the Reading alive for both the worker and its posted completion,
    // even if the manager lets go of it first.
    auto reading = std::make_shared<Reading>();
    reading->path = path;
    reading->fileType = fileType;
    reading->fileEncoding = fileEncoding;
    reading->hooks = this;
    reading->manager = this;
    m_reading = reading;
    showLoadingFileSheet();
    // The sheet paints and its indicator moves while the file is read: the
    // main thread goes back to its events.
    m_readingThread = std::thread([reading] {
        Reading& r = *reading;
        readAndSplit(r.failure, r.path, r.fileType, r.fileEncoding, r.rows, r.widest, r.cancelled,
                     [&r](const QString& text) { return r.hooks->adjustContentStringBeforeProcessing(text); },
                     [&r](const QList<QStringView>& lines) { return r.hooks->adjustContentArrayBeforeProcessing(lines); });
        // The results are handed back on the main thread. The worker touches no manager state
        // itself.
        MainQueue::post([reading] {
            QvDataImportManager* manager = reading->manager;
            // A Reading that was stopped or replaced no longer matches m_reading, so its results
            // are dropped. For a matching one, the join returns at once because the worker has
            // already finished.
            if (manager && manager->m_reading == reading) {
                manager->waitForReading();
                manager->finishLoading(*reading);
            }
        });
    });
}

// Joining here blocks the main thread until the worker finishes any step it is in.
void QvDataImportManager::waitForReading()
{
    if (m_readingThread.joinable())
        m_readingThread.join();
}

// The order matters: cancel, then detach, then join. A completion already posted finds m_reading
// cleared and does nothing.
void QvDataImportManager::stopReading()
{
    if (m_reading)
        m_reading->cancelled = true;
    m_reading.reset();
    waitForReading();
}

// The rows are moved from the Reading rather than copied, so only one copy of the file's fields
// exists.
void QvDataImportManager::finishLoading(Reading& reading)
{
    m_reading.reset();
    LoadFailure failure = reading.failure;
    {
        // The record view shows the first row once, when the rows are in place.
        const QScopedValueRollback hold(m_holdRecordView, true);
        if (failure == LoadFailure::None) {
            m_rows = std::move(reading.rows);
            m_numOfMaxFieldInImportedData = reading.widest;
            // There is one empty placeholder per row. It gives the controller a row count and
            // selection indexes while the texts stay in m_rows.
            ArrayRef placeholders = Array::create();
            placeholders->reserve(importedRowCount());
            for (qsizetype i = 0; i < importedRowCount(); ++i)
                placeholders->addObject(Value(Dictionary::create()));
            m_arrayImportController->setContent(placeholders);
        } else {
            m_numOfMaxFieldInImportedData = 0;
        }
        m_arrayImportController->rearrangeObjects();
        // Selects the first row, or selects nothing (-1) when there are no rows. A failed load
        // always ends with no rows, because clearRows ran before the reading started.
        m_arrayImportController->setSelectionIndex(m_rows.empty() ? -1 : 0);
    }
    showRecordOnShow();

    // Builds one mapping entry per column of the widest row, each starting at destination 0, which
    // means the column is not imported. After a failure the list is empty.
    m_destFieldArray->removeAllObjects();
    m_destFieldArray->reserve(m_numOfMaxFieldInImportedData);
    for (qint64 i = 0; i < m_numOfMaxFieldInImportedData; ++i)
        m_destFieldArray->addObject(Value(Dictionary::create({{kDestination, Value::int32(0)}})));
    m_destFieldArrayController->rearrangeObjects();
    calcNumberOfImportedFields();

    // The rows and mapping are still cleared on failure, so the manager holds nothing from the
    // failed file.
    if (failure != LoadFailure::None) {
        closeLoadingFileSheet();
        // No empty mapping sheet and no import: the user is told why.
        tellLoadFailure(failure, reading.path);
        return;
    }
    // Without the settings sheet, the import starts at once using the current mapping.
    if (m_useSettingsPanel) {
        // Queued before the loading sheet goes, so that the window does not take the keyboard in between.
        MainQueue::post(this, [this] { ImportSettings(); });
        closeLoadingFileSheet();
    } else {
        closeLoadingFileSheet();
        DoImport();
    }
}

// Shows a warning sheet on m_attachToWin for every failure except None.
void QvDataImportManager::tellLoadFailure(LoadFailure failure, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QString message, informative;
    switch (failure) {
    case LoadFailure::CannotRead:
        message = tr("The file “%1” could not be read.").arg(name);
        informative = tr("It is not a regular file, or you are not allowed to read it.");
        break;
    case LoadFailure::TooLarge:
        message = tr("The file “%1” is too large to import.").arg(name);
        // The size limit is shown in whole megabytes, for example 64 MB for a limit of 67108864
        // bytes.
        informative = tr("Files of up to %1 MB can be imported.").arg(QvSmartStringFileReader::kMaximumFileSize >> 20);
        break;
    case LoadFailure::NotDecodable:
        // m_lastEncoding is the encoding given to loadDataFromFile. A recognised encoding means
        // the file is wrong for that encoding; otherwise the file is not text at all.
        if (QvSmartStringFileReader::isKnownCode(m_lastEncoding)) {
            message = tr("The file “%1” is not in the chosen text encoding.").arg(name);
            informative = tr("Choose another encoding, or Automatic, and import it again.");
        } else {
            message = tr("The file “%1” is not a text file.").arg(name);
            informative = tr("It holds bytes that no text encoding reads, such as zero bytes.");
        }
        break;
    case LoadFailure::TooManyColumns:
        message = tr("The file “%1” has too many columns.").arg(name);
        informative = tr("A line may hold up to %1 fields.").arg(kMaximumColumns);
        break;
    case LoadFailure::NoRows:
    // No rows and an unknown format both mean the same thing to the user, so they share one
    // message.
    case LoadFailure::UnknownFormat:
        message = tr("The file “%1” holds nothing to import.").arg(name);
        informative = tr("None of its lines has a field that is not empty.");
        break;
    case LoadFailure::None:
        return;
    }
    Alert(message, informative, {tr("OK")}, Alert::WarningStyle).beginSheetModalForWindow(m_attachToWin, {});
}

// Mapping lookup

QString QvDataImportManager::fromIndexNumberToFieldKey(qsizetype index) const
{
    // Any index outside the key list, negative included, gives a null key.
    if (index < 0 || index >= m_ImportFieldKeyArray.size())
        return QString();
    return m_ImportFieldKeyArray.at(index);
}

QString QvDataImportManager::fromElementInRowToFieldKey(qsizetype column) const
{
    // A column without a mapping dictionary, or with destination 0, gives a null key. Any other
    // destination is looked up by number in m_ImportFieldKeyArray.
    const DictionaryRef row = m_destFieldArray->objectAtIndex(column).dictionary();
    if (!row)
        return QString();
    const int destination = row->objectForKey(kDestination).intValue();
    if (destination == 0)
        return QString();
    return fromIndexNumberToFieldKey(destination);
}

// Import

void QvDataImportManager::DoImport()
{
    // An import cannot start during another import or while a file is still being read.
    if (m_importing || m_reading)
        return;
    // The settings sheet, if shown, is closed before the progress sheet appears.
    if (m_useSettingsPanel && importSettingsPanel())
        Sheet::end(importSettingsPanel(), 0);
    m_importing = true;
    m_importRow = 0;
    showImportingFileSheet();
    m_innerKeyFinalDestinationArray.clear();
    willImport();

    // The keys of the mapping, looked up once for all rows.
    m_columnKeys.clear();
    m_columnKeys.reserve(m_destFieldArray->count());
    for (qsizetype j = 0; j < m_destFieldArray->count(); ++j)
        m_columnKeys.append(fromElementInRowToFieldKey(j));
    // Reserves room for one record per row, which is the most that can be imported.
    m_imported.reserve(std::size_t(importedRowCount()));
    importSomeRows();
}

// Runs in slices and posts itself for the next one. m_importRow carries the position between
// slices, and a cleared m_importing ends any slice still queued.
void QvDataImportManager::importSomeRows()
{
    if (!m_importing)
        return;
    // A slice of rows, then the events (the sheet paints) and the next slice.
    // Measured in fields, not time, so that every run cuts the same slices.
    qsizetype budget = kFieldsPerImportSlice;
    // Bounded by both counts, so a controller and row list that disagree never index past either
    // one.
    for (; m_importRow < m_arrayImportController->arrangedCount() && m_importRow < importedRowCount(); ++m_importRow) {
        if (budget <= 0) {
            if (m_widgets)
                m_widgets->showImportProgress(m_importRow, importedRowCount());
            MainQueue::post(this, [this] { importSomeRows(); });
            return;
        }
        const qsizetype r = m_importRow;
        // Every row costs its fields plus one, so empty rows still use up budget. For example,
        // rows of 9 fields cost 10 each.
        budget -= m_rows[std::size_t(r)].size() + 1;
        const DictionaryRef record = createNewObjectToImport();
        // Without a record the row's texts are not copied. They stay in m_rows until releaseRows.
        if (!record)
            continue;
        QStringList& elements = m_rows[std::size_t(r)];
        const qsizetype n = elements.size();
        // When m_innerKeyFinalDestinationArray holds at least as many keys as the row has fields,
        // its keys replace the mapping's keys for that row.
        const bool finalKeys = m_innerKeyFinalDestinationArray.size() >= n;
        for (qsizetype j = 0; j < n; ++j) {
            const QString key = finalKeys ? m_innerKeyFinalDestinationArray.at(j) : m_columnKeys.value(j);
            if (key.isEmpty())
                continue;
            // A null text is stored as an empty string, so a record never holds a null string
            // value.
            record->setObject(Value(elements.at(j).isNull() ? QStringLiteral("") : elements.at(j)), key);
        }
        // Only row 0 can be skipped. With the names option on it is kept as the names record; in
        // either case it goes to recordWasLeftOut rather than into the import.
        if (r == 0 && m_doNotImportFirstRecord) {
            if (m_useFirstRecordAsFieldsName)
                m_firstRowToImportUsedForColumnNames = record;
            recordWasLeftOut(record);
        } else if (n > 0) {
            m_imported.push_back(record);
        } else {
            recordWasLeftOut(record);
        }
        // The row is in its record now: its list goes at once, so that the file is not held twice.
        for (QString& field : m_rows[std::size_t(r)])
            CryptoPrimitives::wipe(field);
        m_rows[std::size_t(r)] = QStringList();
    }

    // The records go in together: a run that is stopped half way leaves the host as it was.
    for (const DictionaryRef& record : m_imported) {
        recordIsGoingToBeInserted(record);
        addRecordToDestination(record);
    }
    m_imported.clear();
    m_columnKeys.clear();
    // Every row has been consumed by now. Releasing them also empties the record view.
    releaseRows();
    m_importing = false;
    closeImportingFileSheet();
    didImport();
}

// Records already built go to recordWasLeftOut and never reach addRecordToDestination, so the
// destination is left as it was.
void QvDataImportManager::stopImport()
{
    if (!m_importing)
        return;
    m_importing = false;
    for (const DictionaryRef& record : m_imported)
        recordWasLeftOut(record);
    m_imported.clear();
    m_columnKeys.clear();
    releaseRows();
}

// The mapping sheet

void QvDataImportManager::ImportSettings()
{
    // The visible counter is 1-based and starts at the first row.
    m_currentRecordIndex = 1;
    preImportSettings();
    widgets().prepareSettings();
    QDialog* panel = importSettingsPanel();
    Sheet::begin(panel, m_attachToWin, {});
    emit settingsChanged();
}

void QvDataImportManager::CancelImportSetting()
{
    if (QDialog* panel = importSettingsPanel())
        Sheet::end(panel, 0);
}

// A flagged row gets kFlagOn; an unflagged row gets an empty flag.
void QvDataImportManager::setMappingRow(const DictionaryRef& row, int destination, bool flagged)
{
    row->setObject(Value::int32(destination), kDestination);
    row->setObject(Value(flagged ? kFlagOn : QStringLiteral("")), kImportFlag);
}

void QvDataImportManager::chooseDestination(qsizetype row, int destination)
{
    // An index that has no mapping dictionary is ignored.
    const DictionaryRef mapping = m_destFieldArray->objectAtIndex(row).dictionary();
    if (!mapping)
        return;
    mapping->setObject(Value::int32(destination), kDestination);
    dataLoadingPopUpSelected(row);
}

void QvDataImportManager::dataLoadingPopUpSelected(qsizetype row)
{
    // Deferred to the main queue so that the clearing of duplicates runs after the current event
    // has finished.
    QPointer<QvDataImportManager> guard(this);
    MainQueue::post(this, [guard, row] { guard->manageDataLoadingPopUpSelected(row); });
}

void QvDataImportManager::manageDataLoadingPopUpSelected(qsizetype row)
{
    const DictionaryRef chosen = m_destFieldArray->objectAtIndex(row).dictionary();
    if (!chosen)
        return;
    const Value destination = chosen->objectForKey(kDestination);
    const bool mapped = destination.intValue() != 0;
    for (qsizetype i = 0; i < m_destFieldArray->count(); ++i) {
        const DictionaryRef other = m_destFieldArray->objectAtIndex(i).dictionary();
        if (i == row || !other)
            continue;
        // Each destination other than 0 may belong to only one column. For example, if column 3
        // picks destination 5 while column 1 had 5, column 1 goes back to 0 and loses its flag.
        if (mapped && other->objectForKey(kDestination).isEqual(destination))
            setMappingRow(other, 0, false);
    }
    chosen->setObject(Value(mapped ? kFlagOn : QStringLiteral("")), kImportFlag);
    calcNumberOfImportedFields();
}

void QvDataImportManager::calcNumberOfImportedFields()
{
    // Counts the columns whose destination is not 0 and tells listeners the new count.
    int count = 0;
    for (const Value& value : m_destFieldArray->objects())
        if (value.valueForKey(kDestination).intValue() != 0)
            ++count;
    m_numberOfImportedFields = count;
    emit settingsChanged();
}

void QvDataImportManager::ResetImportFields()
{
    for (const Value& value : m_destFieldArray->objects())
        if (const DictionaryRef row = value.dictionary())
            setMappingRow(row, 0, false);
    calcNumberOfImportedFields();
}

void QvDataImportManager::AssignCascadeImportFields()
{
    // Column i gets destination m_rowToStartCascadeAssignment + i while i is less than the number
    // of outside keys; the rest are cleared. For example, with start s, two keys and four columns
    // the result is s, s+1, 0, 0.
    const qsizetype fields = m_outsideKeyArray->count();
    for (qsizetype i = 0; i < m_destFieldArray->count(); ++i) {
        const DictionaryRef row = m_destFieldArray->objectAtIndex(i).dictionary();
        if (!row)
            continue;
        if (i < fields)
            setMappingRow(row, m_rowToStartCascadeAssignment + int(i), true);
        else
            setMappingRow(row, 0, false);
    }
    calcNumberOfImportedFields();
}

void QvDataImportManager::AllImportFieldsToCreateNewColumn()
{
    for (const Value& value : m_destFieldArray->objects())
        if (const DictionaryRef row = value.dictionary())
            setMappingRow(row, 2, true);
    calcNumberOfImportedFields();
}

void QvDataImportManager::tryAssignFromFirstRow()
{
    // Without rows there is no heading to read.
    if (m_arrayImportController->arrangedCount() == 0 || m_rows.empty())
        return;
    ResetImportFields();
    const QStringList& heading = m_rows.front();
    bool matched = false;
    for (qsizetype i = 0; i < heading.size(); ++i) {
        const DictionaryRef row = m_destFieldArray->objectAtIndex(i).dictionary();
        if (!row)
            continue;
        // The comparison ignores case. When several keys match one heading, the last matching key
        // wins, because each match overwrites the row.
        const QString name = heading.at(i).toLower();
        for (qsizetype j = 0; j < m_outsideKeyArray->count(); ++j) {
            const QString caption =
                m_outsideKeyArray->objectAtIndex(j).valueForKey(QStringLiteral("publicKey")).stringValue();
            if (name == caption.toLower()) {
                setMappingRow(row, m_rowToStartCascadeAssignment + int(j), true);
                matched = true;
            }
        }
    }
    calcNumberOfImportedFields();
    // Only a row that was read as a heading is left out, and the option says so.
    if (matched) {
        m_doNotImportFirstRecord = true;
        m_useFirstRecordAsFieldsName = true;
        emit settingsChanged();
    }
}

void QvDataImportManager::applyTool(Tool tool)
{
    switch (tool) {
    case Tool::Reset:
        ResetImportFields();
        break;
    case Tool::Cascade:
        AssignCascadeImportFields();
        break;
    case Tool::AllToNewColumn:
        AllImportFieldsToCreateNewColumn();
        break;
    case Tool::FromFirstRow:
        tryAssignFromFirstRow();
        break;
    }
}

void QvDataImportManager::showNextRecord()
{
    // m_currentRecordIndex moves together with the selection and stays within 1..arrangedCount.
    if (m_currentRecordIndex < m_arrayImportController->arrangedCount()) {
        m_arrayImportController->setSelectionIndex(m_arrayImportController->selectionIndex() + 1);
        ++m_currentRecordIndex;
        emit settingsChanged();
    }
}

void QvDataImportManager::showPrevRecord()
{
    if (m_currentRecordIndex > 1) {
        m_arrayImportController->setSelectionIndex(std::max<qsizetype>(0, m_arrayImportController->selectionIndex() - 1));
        --m_currentRecordIndex;
        emit settingsChanged();
    }
}

void QvDataImportManager::firstRowSetFieldsNameSelected()
{
    // Skipping the first record follows the names option: on means it is skipped, off means it is
    // imported.
    m_doNotImportFirstRecord = m_useFirstRecordAsFieldsName;
    emit settingsChanged();
}

void QvDataImportManager::showRecordOnShow()
{
    // With no row selected, or an index out of range, the record view is given an empty list.
    ArrayRef elements = Array::create();
    if (const DictionaryRef row = importedRowAt(m_arrayImportController->selectionIndex()))
        elements = row->objectForKey(kElements).array();
    m_arrayImportRecord->setContent(elements);
    m_arrayImportRecord->rearrangeObjects();
    emit settingsChanged();
}

// Sheets

ImporterWidgets& QvDataImportManager::widgets()
{
    // The widgets are created on first use and live until the destructor resets them.
    if (!m_widgets)
        m_widgets = std::make_unique<ImporterWidgets>(this);
    return *m_widgets;
}

// These accessors return null until widgets() has created the widgets.
QDialog* QvDataImportManager::importSettingsPanel() const { return m_widgets ? m_widgets->settingsPanel() : nullptr; }
QWidget* QvDataImportManager::importPanelAccessoryView() const { return m_widgets ? m_widgets->accessory() : nullptr; }
QDialog* QvDataImportManager::loadingFileSheet() const { return m_widgets ? m_widgets->loadingSheet() : nullptr; }
QDialog* QvDataImportManager::importingFileSheet() const { return m_widgets ? m_widgets->importingSheet() : nullptr; }

// Only the Abort response, which comes when something other than the manager ends the sheet, calls
// the given stop method. Ends that the manager makes itself pass 0.
void QvDataImportManager::beginProgressSheet(QDialog* sheet, void (QvDataImportManager::*endedByOther)())
{
    if (!sheet)
        return;
    // Ended by anyone but the manager (a lock, the document closing): the work stops.
    QPointer<QvDataImportManager> guard(this);
    Sheet::Options options;
    // A small file is read and imported before a sheet could be seen at all.
    options.showAfter = kProgressSheetDelay;
    Sheet::begin(sheet, m_attachToWin, [guard, endedByOther](int code) {
        if (guard && code == Alert::ModalResponseAbort)
            (guard.data()->*endedByOther)();
    }, std::move(options));
}

void QvDataImportManager::showLoadingFileSheet()
{
    beginProgressSheet(widgets().loadingSheet(), &QvDataImportManager::stopReading);
}

void QvDataImportManager::showImportingFileSheet()
{
    // The progress display starts at 0 of the row count before the sheet can be seen.
    widgets().showImportProgress(0, importedRowCount());
    beginProgressSheet(widgets().importingSheet(), &QvDataImportManager::stopImport);
}

void QvDataImportManager::closeLoadingFileSheet()
{
    if (QDialog* sheet = loadingFileSheet())
        Sheet::end(sheet, 0);
}

void QvDataImportManager::closeImportingFileSheet()
{
    if (QDialog* sheet = importingFileSheet())
        Sheet::end(sheet, 0);
}

// Statistics

double QvDataImportManager::standardDeviation(const std::vector<Value>& values)
{
    // An empty list gives NaN rather than dividing by zero.
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (const Value& value : values)
        sum += value.intValue();
    const double mean = sum / double(values.size());
    double squares = 0;
    for (const Value& value : values) {
        const double d = value.doubleValue() - mean;
        squares += d * d;
    }
    // Divides by the number of values, so this is the population standard deviation.
    return std::sqrt(squares / double(values.size()));
}
