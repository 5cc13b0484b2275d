// Importing people of an address book: the sheet that lists them with a check
// box each, and the records made of the people chosen.
#include "document/AddressBookImport.h"
#include "document/FilteringArrayController.h"
#include "document/MyDocument.h"
#include "platform/Alert.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"
#include "platform/Sheet.h"
#include "platform/VCardReader.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>

#include <unordered_map>

// The rows' controller, the sheet while it is up and the people beside their rows.
class AddressBookImportState : public QObject {
public:
    // Parented to the document, so the state goes with it; the controller is this object's child
    // and goes with the state.
    explicit AddressBookImportState(MyDocument* document)
        : QObject(document), controller(new AddressBookPeopleController(this))
    {
    }

    // Shows these people in place of any listed before.
    void list(MyDocument& document, const QString& source, AddressBookPeople&& found)
    {
        // The old people and rows go first, so every key of people stays the address of a row now
        // in the array.
        clear(document);
        const ArrayRef rows = document.abPeopleArray();
        rows->reserve(found.people.size());
        // The map takes a std::size_t, the list counts in qsizetype.
        people.reserve(static_cast<std::size_t>(found.people.size()));
        for (AddressBookPerson& person : found.people) {
            // The row is made from the person before the person is moved into the map.
            DictionaryRef row = AddressBookMapping::rowFor(person);
            // The key is the row's address, taken before the row moves into the array;
            // addressBookDoImportOnlyChecked finds each person by the address of the row it walks.
            people.emplace(row.get(), std::move(person));
            rows->addObject(Value(std::move(row)));
        }
        // Given the content only once it is full.
        controller->setContent(rows);
        // The sheet may already be gone; only the list is kept then.
        if (sheet) {
            sheet->sourceLabel()->setText(source);
            // With no skipped cards the label is hidden. Exactly one gives the singular text; 3
            // gives "3 damaged cards were left out.".
            sheet->skippedLabel()->setVisible(found.skippedCards > 0);
            sheet->skippedLabel()->setText(
                found.skippedCards == 1
                    ? MyDocument::tr("One damaged card was left out.")
                    : MyDocument::tr("%1 damaged cards were left out.").arg(found.skippedCards));
        }
    }

    // Used before each new list and when the sheet ends, so a later import never starts with
    // people of an earlier one.
    void clear(MyDocument& document)
    {
        people.clear();
        // The array may not exist yet; people and the filter are reset all the same.
        if (const ArrayRef rows = document.abPeopleArray())
            rows->removeAllObjects();
        // An earlier search would otherwise hide rows of the next list.
        controller->setFilterText(QString());
        controller->setContent(document.abPeopleArray());
    }

    // Owned by this state as a child QObject.
    AddressBookPeopleController* controller;
    // Null while no sheet is up; abPanel answers with it, and the sheet's end callback sets it to
    // null.
    QPointer<AddressBookSheet> sheet;
    // The person each row was made of, found by the row's address; emptied with the rows.
    std::unordered_map<const Dictionary*, AddressBookPerson> people;
};

namespace {

// The people of the files that could be read, and the files that could not
// with the reason of each.
struct FilesRead {
    // The people of all readable files together, with their skipped cards summed.
    AddressBookPeople found;
    // The title for the sheet, set even when no file could be read.
    QString source;
    QList<std::pair<QString, QString>> failed; // file name, reason
};

// Files are read in the given order. With a.vcf read and b.vcf failing, readFiles is 1 and source
// is "People of “a.vcf”"; with both read it is "People of 2 vCard files".
FilesRead readVCardFiles(const QStringList& paths)
{
    FilesRead read;
    qsizetype readFiles = 0;
    // The name of the last file read; only used when exactly one was.
    QString onlyFile;
    for (const QString& path : paths) {
        AddressBookPeople one = VCardReader::readFile(path);
        // A file that is no vCard costs only itself.
        if (!one.ok()) {
            read.failed.append({QFileInfo(path).fileName(), one.error});
            continue;
        }
        ++readFiles;
        onlyFile = QFileInfo(path).fileName();
        read.found.people.append(std::move(one.people));
        read.found.skippedCards += one.skippedCards;
    }
    read.source = readFiles == 1 ? MyDocument::tr("People of “%1”").arg(onlyFile)
                                 : MyDocument::tr("People of %1 vCard files").arg(readFiles);
    return read;
}

// One alert names every file that could not be read.
void tellFilesFailed(QWidget* window, const FilesRead& read)
{
    // With no failure there is no alert.
    if (read.failed.isEmpty())
        return;
    QString message;
    QString reasons;
    // One file: the message names it and the informative text is its reason.
    if (read.failed.size() == 1) {
        message = MyDocument::tr("The file “%1” could not be imported.").arg(read.failed.first().first);
        reasons = read.failed.first().second;
    } else {
        QStringList names;
        QStringList lines;
        for (const auto& [name, reason] : read.failed) {
            names.append(MyDocument::tr("“%1”").arg(name));
            lines.append(MyDocument::tr("“%1”: %2").arg(name, reason));
        }
        // Joined in the message's own language, not the locale's.
        const QString last = names.takeLast();
        // Failed a, b and c give "The files “a”, “b” and “c” could not be imported.", with one
        // reason line per file.
        message = MyDocument::tr("The files %1 and %2 could not be imported.").arg(names.join(QStringLiteral(", ")), last);
        reasons = lines.join(u'\n');
    }
    // A single OK button, so the response is of no use and is ignored.
    const Alert alert(message, reasons, {MyDocument::tr("OK")}, Alert::WarningStyle);
    alert.beginSheetModalForWindow(window, [](int) {});
}

// Several files may be chosen, of the types VCardReader lists; the callers drop an empty list of
// paths.
void chooseVCardFiles(QWidget* window, std::function<void(const QStringList&)> chosen)
{
    FileChooserOptions options;
    options.title = MyDocument::tr("Open vCard Files");
    options.typeDescription = MyDocument::tr("vCard Files");
    options.allowedExtensions = VCardReader::fileExtensions();
    options.allowsMultipleSelection = true;
    FileChooser::chooseToOpen(window, options, std::move(chosen));
}

} // namespace

// The state is made on first use, with the document's people array as its first content.
AddressBookPeopleController* MyDocument::abPeopleArrayController()
{
    if (!m_addressBookImport) {
        m_addressBookImport = new AddressBookImportState(this);
        m_addressBookImport->controller->setContent(m_abPeopleArray);
    }
    return m_addressBookImport->controller;
}

// Null both before the state exists and while no sheet is up; callers use it to tell whether the
// sheet is showing.
AddressBookSheet* MyDocument::abPanel() const { return m_addressBookImport ? m_addressBookImport->sheet : nullptr; }

void MyDocument::addAddressBookCommands(DocumentWindow* window)
{
    // The window may outlive the document; the command then does nothing.
    QPointer<MyDocument> guard(this);
    QAction* action = window->addCommand(nullptr, QStringLiteral("importFromAddressBook"),
                                         tr("Import from Address &Book…"), {}, [guard] {
                                             if (guard)
                                                 guard->importFromAddressBook();
                                         });
    QMenu* file = window->fileMenu();
    // Placed before the page layout command, with a separator between them.
    QAction* before = window->command(QStringLiteral("runPageLayout"));
    file->insertAction(before, action);
    file->insertSeparator(before);
}

void MyDocument::importFromAddressBook()
{
    // Nothing happens while the document is locked, while a sheet is already up, or when data may
    // not be added.
    if (!isDecrypted() || abPanel() || !mayAddData())
        return;
    // Called only so that m_addressBookImport exists for begin.
    abPeopleArrayController();
    QPointer<MyDocument> guard(this);
    // Run directly for the desktop book, or later from the chooser's callback once that has
    // checked guard.
    auto begin = [guard](const QString& source, AddressBookPeople&& found) {
        MyDocument* self = guard.data();
        AddressBookImportState* state = self->m_addressBookImport;
        auto* sheet = new AddressBookSheet(self->windowForSheet());
        // Recorded before list runs, so list fills this sheet's labels.
        state->sheet = sheet;
        // Parented to the sheet, so the model goes with it.
        auto* model = new AddressBookPeopleModel(state->controller, sheet);
        QTableView* table = sheet->peopleTable();
        table->setModel(model);
        QHeaderView* header = table->horizontalHeader();
        // The check box column fits its content; name and surname share the rest.
        header->setSectionResizeMode(AddressBookPeopleModel::ImportColumn, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(AddressBookPeopleModel::NameColumn, QHeaderView::Stretch);
        header->setSectionResizeMode(AddressBookPeopleModel::SurnameColumn, QHeaderView::Stretch);
        // The document is the context, so these connections end with it.
        connect(sheet->checkAllButton(), &QPushButton::clicked, self, &MyDocument::addressBookImportCheckAll);
        connect(sheet->uncheckAllButton(), &QPushButton::clicked, self, &MyDocument::addressBookImportUncheckAll);
        connect(sheet->cancelButton(), &QPushButton::clicked, self, &MyDocument::importFromAddressBookCancel);
        connect(sheet->importAllButton(), &QPushButton::clicked, self, &MyDocument::addressBookImportAll);
        connect(sheet->importCheckedButton(), &QPushButton::clicked, self, &MyDocument::addressBookImportOnlyChecked);
        connect(sheet->openFilesButton(), &QPushButton::clicked, self, &MyDocument::openVCardFiles);
        // Space checks or unchecks the current row, whichever column has the focus.
        auto* toggle = new QShortcut(QKeySequence(Qt::Key_Space), table, nullptr, nullptr, Qt::WidgetShortcut);
        connect(toggle, &QShortcut::activated, table, [table, controller = state->controller] {
            // The row counts in the controller's arranged rows, so it is the row shown; a row with
            // no shown object does nothing.
            const int row = table->currentIndex().row();
            if (const DictionaryRef shown = controller->arrangedObjectAt(row))
                controller->setRowChecked(row, !shown->objectForKey(AddressBookMapping::kImport).boolValue());
        });
        // Each keystroke narrows the shown rows.
        connect(sheet->searchField(), &QLineEdit::textChanged, state->controller,
                &AddressBookPeopleController::setFilterText);
        // Nothing read from the book goes into a document that locks meanwhile.
        connect(self, &QvCryptoDoc::isEncryptedChanged, sheet, [sheet](bool locked) {
            // Abort ends the sheet without import, and its end callback then clears the list.
            if (locked)
                Sheet::end(sheet, Alert::ModalResponseAbort);
        });
        // Listed only after everything is wired, so the labels and table show the first people.
        state->list(*self, source, std::move(found));

        Sheet::Options options;
        options.deleteWhenEnded = true;
        // The state may go before the sheet ends.
        QPointer<AddressBookImportState> alive(state);
        // Every way of ending comes here, import or not: the people and rows are cleared, because
        // the records were already added before the sheet ends.
        Sheet::begin(sheet, self->windowForSheet(), [guard, alive](int) {
            // The dialog goes later; it is no longer the sheet now.
            if (alive)
                alive->sheet = nullptr;
            if (guard && alive)
                alive->clear(*guard);
        }, std::move(options));
        sheet->searchField()->setFocus(Qt::OtherFocusReason);
    };

    AddressBook& book = AddressBook::shared();
    if (book.isAvailable()) {
        AddressBookPeople found = book.people();
        if (!found.ok()) {
            presentError(tr("The desktop address book could not be read."), found.error);
            return;
        }
        // The title names the desktop book.
        begin(tr("People of %1").arg(book.displayName()), std::move(found));
        return;
    }
    // Without a desktop address book there are vCard files to choose first.
    chooseVCardFiles(windowForSheet(), [guard, begin](const QStringList& paths) {
        // Checked again: while the chooser was up the document may have gone or locked, or another
        // sheet may have opened.
        if (!guard || paths.isEmpty() || !guard->isDecrypted() || guard->abPanel())
            return;
        FilesRead read = readVCardFiles(paths);
        // When no file could be read, no sheet comes up; the alert goes on the document window.
        if (read.failed.size() == paths.size()) {
            tellFilesFailed(guard->windowForSheet(), read);
            return;
        }
        begin(read.source, std::move(read.found));
        // By now abPanel is the new sheet, so any alert about unreadable files shows over it.
        tellFilesFailed(guard->abPanel(), read);
    });
}

void MyDocument::openVCardFiles()
{
    AddressBookSheet* sheet = abPanel();
    if (!sheet) {
        // Without a sheet, this starts a whole import instead.
        importFromAddressBook();
        return;
    }
    // A chooser on the document window would wait for this sheet to end: it
    // goes on the sheet.
    QPointer<MyDocument> guard(this);
    QPointer<AddressBookSheet> shown(sheet);
    chooseVCardFiles(sheet, [guard, shown](const QStringList& paths) {
        // Nothing is done when the sheet this chooser was opened from has ended or been replaced.
        if (!guard || !shown || paths.isEmpty() || guard->abPanel() != shown)
            return;
        FilesRead read = readVCardFiles(paths);
        // When none can be read, the list stays as it was.
        if (read.failed.size() < paths.size())
            guard->m_addressBookImport->list(*guard, read.source, std::move(read.found));
        tellFilesFailed(shown, read);
    });
}

// Done by the controller, which holds the rows' check boxes.
void MyDocument::addressBookImportCheckAll() { abPeopleArrayController()->setArrangedChecked(true); }

void MyDocument::addressBookImportUncheckAll() { abPeopleArrayController()->setArrangedChecked(false); }

// Imports every row, checked or not.
void MyDocument::addressBookImportAll() { addressBookDoImportOnlyChecked(false); }

void MyDocument::addressBookImportOnlyChecked() { addressBookDoImportOnlyChecked(true); }

void MyDocument::importFromAddressBookCancel()
{
    // Cancel ends the sheet; its end callback clears the list, so nothing is imported.
    if (AddressBookSheet* sheet = abPanel())
        Sheet::end(sheet, Alert::ModalResponseCancel);
}

void MyDocument::addressBookDoImportOnlyChecked(bool onlyChecked)
{
    AddressBookSheet* sheet = abPanel();
    // No sheet, no list to import.
    if (!sheet)
        return;
    // A locked document gets no records, but the sheet still ends.
    if (isDecrypted()) {
        // Rows come from m_abPeopleArray itself, not from the controller's arranged rows, so a
        // search that hides a row does not keep it out.
        const std::vector<Value> rows = m_abPeopleArray->objects();
        const auto& people = m_addressBookImport->people;
        // The window follows the list once, after the last record: redrawing a
        // long list for each of many records took seconds.
        QSignalBlocker quiet(m_myArrayController);
        bool added = false;
        for (const Value& value : rows) {
            const DictionaryRef row = value.dictionary();
            // Entries that are no dictionary are skipped, as are unchecked rows when only checked
            // ones are wanted.
            if (!row || (onlyChecked && !row->objectForKey(AddressBookMapping::kImport).boolValue()))
                continue;
            const auto person = people.find(row.get());
            // A row with no person behind it makes no record.
            if (person == people.end())
                continue;
            // Each record is filled before it is added, so it joins the list complete.
            const DictionaryRef record = m_myArrayController->newObject();
            AddressBookMapping::fillRecord(record, person->second);
            markChangeDone();
            m_myArrayController->addObject(record);
            added = true;
        }
        // With nothing added, the blocker restores the signals when it goes out of scope, and the
        // list is not touched.
        if (added) {
            quiet.unblock();
            // The records are arranged already: the list shows them at its end.
            m_myArrayController->arrangeAppendedObjects();
        }
    }
    // Ends with OK in every case, which also clears the list.
    Sheet::end(sheet, Alert::ModalResponseOK);
}
