// Importing people of an address book into a document: the sheet's rows, the
// commands and the records they make.
#include "test_document_fixture.h"

#include "common/TitleWrites.h"
#include "document/AddressBookImport.h"
#include "document/RecordTableModel.h"
#include "platform/AddressBook.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"

#include "platform/Sheet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

AddressBookPerson person(const QString& first, const QString& last, const QString& organization = {})
{
    AddressBookPerson p;
    p.firstName = first;
    p.lastName = last;
    p.organization = organization;
    return p;
}

class AddressBookImportTest : public ContactsDocumentTest {
protected:
    // Creates a document through the fixture and lets pending events run, so the import commands
    // below act on a window that has finished opening.
    MyDocument* unlockedDocument()
    {
        MyDocument* document = newDocument();
        settle();
        return document;
    }
    // Opens the sheet on the document's people and answers nothing yet.
    void openSheet(MyDocument* document)
    {
        document->importFromAddressBook();
        settle();
        // A failed ASSERT here returns only from this helper, not from the calling test, so the
        // caller goes on and fails at its own next check on the sheet.
        ASSERT_NE(document->abPanel(), nullptr);
    }
    // Flattens each sheet row to "name|surname" so a whole list compares in one EXPECT. The
    // expected lists show the surname part starting with a space when there is a first name, as in
    // "Ann| Lee". A row with neither name gives "|".
    static QStringList rowTexts(MyDocument* document)
    {
        QStringList texts;
        for (const Value& row : document->abPeopleArray()->objects())
            texts.append(row.dictionary()->objectForKey("name").stringValue() + u'|'
                         + row.dictionary()->objectForKey("surname").stringValue());
        return texts;
    }
    // Reads the newest record, which the tests treat as the one the last import made. On an empty
    // array, count() - 1 would ask for index -1, so callers import at least one person first.
    static DictionaryRef lastRecord(MyDocument* document)
    {
        return document->myArray()->objectAtIndex(document->myArray()->count() - 1).dictionary();
    }
    // Lists records through RecordTableModel::nameText, the text the record list shows. The tests
    // therefore check names as the user sees them, not the raw firstName and lastName keys.
    static QStringList recordNames(MyDocument* document)
    {
        QStringList names;
        for (const Value& record : document->myArray()->objects())
            names.append(RecordTableModel::nameText(*record.dictionary()));
        return names;
    }

    // Each test gets its own in-memory book and scripted chooser. The people set with
    // book.setPeople and the answers queued on chooser are what the document reads when
    // importFromAddressBook runs.
    MemoryAddressBook book;
    ScriptedFileChooser chooser;
};

// The same import runs at 10 and at 10000 people. It passes only if both sizes give the same
// number of title writes, at most 2, while the change count still rises by one per person.
TEST_F(AddressBookImportTest, AnImportWritesTheTitleAFixedNumberOfTimesWhateverItsSize)
{
    // Every person marks the document changed; the window's title follows only what it shows.
    std::vector<int> writesOf;
    for (const int people : {10, 10000}) {
        SCOPED_TRACE(people);
        QList<AddressBookPerson> everyone;
        for (int i = 0; i < people; ++i)
            everyone.append(person(QStringLiteral("Ann%1").arg(i), QStringLiteral("Lee")));
        book.setPeople(everyone);
        MyDocument* document = unlockedDocument();
        // writes counts title writes on this document's window from this point on, so it covers
        // opening the sheet and the import together.
        TitleWrites writes(document->window());
        const int before = document->changeCount();
        openSheet(document);
        document->addressBookImportAll();
        settle();
        EXPECT_EQ(document->myArray()->count(), people);
        EXPECT_EQ(document->changeCount() - before, people);
        EXPECT_TRUE(document->window()->isWindowModified());
        writesOf.push_back(writes.count());
        // Closing each document before the next round keeps the second round's window and title
        // count apart from the first's.
        document->close();
        settle();
    }
    // Equal counts at both sizes show the title writes do not grow with the number of people. The
    // bound of 2 caps that fixed number.
    EXPECT_EQ(writesOf[0], writesOf[1]);
    EXPECT_LE(writesOf[1], 2);
}

// Table of person-to-record mappings. Each case imports one person into the same document and
// checks chosen keys of the record it makes, plus the name the list shows for it.
TEST_F(AddressBookImportTest, EachPersonBecomesARecordByTheFixedRules)
{
    using Expected = std::vector<std::pair<const char*, std::optional<QString>>>; // nullopt: key absent
    struct Case {
        const char* what;
        AddressBookPerson person;
        Expected expected;
        QString listed;
    };
    // Takes a person by value, lets the lambda change that copy and returns it. Each case can then
    // build its person inline, as one expression.
    auto with = [](AddressBookPerson p, auto change) {
        change(p);
        return p;
    };
    // Copied to a local so the lambda of the two-home-phones case can capture it by reference.
    const QString home = AddressBook::kPhoneHomeLabel;
    const std::vector<Case> cases = {
        {"Ann Lee", person("Ann", "Lee"),
         {{"firstName", "Ann"}, {"lastName", "Lee"}, {"company", std::nullopt}, {"isCompany", std::nullopt},
          {"phonePersonal", ""}, {"addressPersonal", ""}, {"addressWork", ""}, {"webWork", ""}, {"pager", ""},
          {"note", std::nullopt}},
         "Ann Lee"},
        {"no last name", person("Ann", ""), {{"firstName", "Ann"}, {"lastName", std::nullopt}}, "Ann"},
        {"organization only", person("", "", "Acme"),
         {{"firstName", std::nullopt}, {"lastName", std::nullopt}, {"company", "Acme"}, {"isCompany", "1"}}, "Acme"},
        {"organization and first name", person("Ann", "", "Acme"), {{"company", "Acme"}, {"isCompany", std::nullopt}},
         "Ann"},
        {"two home phones give the first", with(person("A", "B"), [&](AddressBookPerson& p) {
             // Two phones with the same home label: only the first, "1", reaches phonePersonal.
             p.phones = {{home, "1"}, {home, "2"}};
         }),
         {{"phonePersonal", "1"}}, "A B"},
        {"each phone label", with(person("A", "B"), [](AddressBookPerson& p) {
             p.phones = {{AddressBook::kPhoneWorkLabel, "w"}, {AddressBook::kPhoneHomeFAXLabel, "hf"},
                         {AddressBook::kPhoneWorkFAXLabel, "wf"}, {AddressBook::kPhoneMobileLabel, "m"}};
         }),
         {{"phoneWork", "w"}, {"faxPersonal", "hf"}, {"faxWork", "wf"}, {"mobile", "m"}, {"phonePersonal", ""},
          {"pager", ""}},
         "A B"},
        {"a phone labelled other is left out", with(person("A", "B"), [](AddressBookPerson& p) {
             // The expected empty fields show that a phone labelled with the plain string "Home"
             // is not taken as kPhoneHomeLabel. Only the library's label constants select a field.
             p.phones = {{AddressBook::kOtherLabel, "9"}, {QStringLiteral("Home"), "8"}};
         }),
         {{"phonePersonal", ""}, {"phoneWork", ""}, {"mobile", ""}, {"faxPersonal", ""}, {"faxWork", ""}}, "A B"},
        {"street, ZIP code and city", with(person("A", "B"), [](AddressBookPerson& p) {
             // Empty address parts are dropped and the rest are joined with ", ", so the three
             // filled parts give "1 Main St, 62701, Springfield".
             p.addresses = {{AddressBook::kAddressHomeLabel, {"1 Main St", "62701", "Springfield", "", ""}}};
         }),
         {{"addressPersonal", "1 Main St, 62701, Springfield"}, {"addressWork", ""}}, "A B"},
        {"city only", with(person("A", "B"), [](AddressBookPerson& p) {
             // Only the city is filled, so the work address is just "Paris", with no separators
             // around it.
             p.addresses = {{AddressBook::kAddressWorkLabel, {"", "", "Paris", "", ""}}};
         }),
         {{"addressWork", "Paris"}, {"addressPersonal", ""}}, "A B"},
        {"empty parts", with(person("A", "B"), [](AddressBookPerson& p) {
             // Two work addresses: only the first reaches addressWork. Its three empty middle
             // parts are skipped, giving "Via Roma 1, RM, Italia".
             p.addresses = {{AddressBook::kAddressWorkLabel, {"Via Roma 1", "", "", "RM", "Italia"}},
                            {AddressBook::kAddressWorkLabel, {"second", "", "", "", ""}}};
         }),
         {{"addressWork", "Via Roma 1, RM, Italia"}}, "A B"},
        {"e-mails, home page and note", with(person("A", "B"), [](AddressBookPerson& p) {
             // The other-labelled e-mail is left out; the home and work ones fill emailPersonal
             // and emailWork.
             p.emails = {{AddressBook::kOtherLabel, "o@x"}, {AddressBook::kEmailWorkLabel, "w@x"},
                         {AddressBook::kEmailHomeLabel, "h@x"}};
             // A URL carrying a phone label leaves webWork empty; only the home-page label maps,
             // to webPersonal.
             p.urls = {{AddressBook::kPhoneWorkLabel, "https://work"}, {AddressBook::kHomePageLabel, "https://home"}};
             p.note = "Met in Rome";
         }),
         {{"emailPersonal", "h@x"}, {"emailWork", "w@x"}, {"webPersonal", "https://home"}, {"webWork", ""},
          {"note", "Met in Rome"}},
         "A B"},
    };
    // One document serves every case. Each import appends, so lastRecord reads the record made by
    // the current case.
    MyDocument* document = unlockedDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book.setPeople({c.person});
        openSheet(document);
        document->addressBookImportAll();
        settle();
        // Import All closes the sheet, so the next case's openSheet opens a fresh one on the new
        // people.
        EXPECT_EQ(document->abPanel(), nullptr);
        const DictionaryRef record = lastRecord(document);
        for (const auto& [key, value] : c.expected) {
            SCOPED_TRACE(key);
            const Value actual = record->objectForKey(QLatin1String(key));
            // nullopt means the key must be absent, checked as a null Value. Keys expected to be
            // present but empty are written as "" in the table instead.
            if (!value) {
                EXPECT_TRUE(actual.isNull());
            } else if (QLatin1String(key) == QLatin1String("isCompany")) {
                // isCompany is stored as an int32 Value, so the table's "1" is turned into
                // Value::int32(1) before comparing.
                EXPECT_EQ(actual, Value::int32(value->toInt()));
            } else {
                EXPECT_EQ(actual, Value(*value));
            }
        }
        // The listed name falls back to the company only without a personal name. "organization
        // only" lists "Acme"; "organization and first name" lists "Ann".
        EXPECT_EQ(RecordTableModel::nameText(*record), c.listed);
    }
}

TEST_F(AddressBookImportTest, TheSheetListsEveryPersonUnchecked)
{
    book.setPeople({person("Ann", "Lee"), person("Bo", ""), person("", "", "Acme")});
    MyDocument* document = unlockedDocument();
    openSheet(document);
    // Rows keep the raw name fields. The company-only person's row is "|" even though its name
    // column shows "Acme", as checked next.
    EXPECT_EQ(rowTexts(document), (QStringList{"Ann| Lee", "Bo|", "|"}));
    for (const Value& row : document->abPeopleArray()->objects())
        EXPECT_EQ(row.dictionary()->objectForKey("import"), Value::boolean(false));
    // A company is no blank line.
    EXPECT_EQ(document->abPanel()->peopleTable()->model()->index(2, AddressBookPeopleModel::NameColumn).data().toString(),
              "Acme");
    // With the desktop book available, the source label names that book; the vCard tests show
    // other texts for files.
    EXPECT_EQ(document->abPanel()->sourceLabel()->text(), "People of Test Address Book");
}

TEST_F(AddressBookImportTest, AnEmptyBookGivesAnEmptySheetAndImportsNothing)
{
    MyDocument* document = unlockedDocument();
    openSheet(document);
    // The sheet still opens on an empty book; it just has no rows.
    EXPECT_EQ(document->abPeopleArray()->count(), 0);
    document->addressBookImportAll();
    settle();
    EXPECT_EQ(document->abPanel(), nullptr);
    EXPECT_EQ(document->myArray()->count(), 0);
    // Importing from an empty list leaves the document unedited, not only without records.
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(AddressBookImportTest, EachRecordCountsInItsCategoryAndMarksTheDocumentOnce)
{
    book.setPeople({person("Ann", "Lee"), person("Bo", "Ek"), person("Cy", "Fa")});
    MyDocument* document = unlockedDocument();
    // The imports are expected to land in the last category, so its usage count is read before and
    // after.
    const DictionaryRef category = categories(document)->getLastCategory();
    ASSERT_TRUE(category);
    const int before = usage(category);
    // One change per record: three people raise the change count by three.
    const int changes = document->changeCount();
    openSheet(document);
    document->addressBookImportAll();
    settle();
    EXPECT_EQ(usage(category), before + 3);
    EXPECT_EQ(document->changeCount(), changes + 3);
    EXPECT_EQ(document->undoManager()->count(), 0); // no undo step

    // Importing twice imports the same people twice: no duplicate check.
    openSheet(document);
    document->addressBookImportAll();
    settle();
    EXPECT_EQ(recordNames(document), (QStringList{"Ann Lee", "Bo Ek", "Cy Fa", "Ann Lee", "Bo Ek", "Cy Fa"}));
    EXPECT_EQ(usage(category), before + 6);
    // Records from both imports link to the same last category.
    for (const Value& record : document->myArray()->objects())
        EXPECT_EQ(categoryOf(record.dictionary()), category);
}

TEST_F(AddressBookImportTest, OnlyCheckedImportsTheCheckedRowsEvenWhenTheSearchHidesThem)
{
    book.setPeople({person("Ann", "Lee"), person("Bo", "Ek"), person("Cy", "Fa"), person("Di", "Lee")});
    MyDocument* document = unlockedDocument();

    // None checked: nothing.
    openSheet(document);
    // Import Only Checked with no row checked closes the sheet and adds nothing.
    document->addressBookImportOnlyChecked();
    settle();
    EXPECT_EQ(document->abPanel(), nullptr);
    EXPECT_EQ(document->myArray()->count(), 0);

    // Check All and Uncheck All act on the rows shown.
    openSheet(document);
    // The controller keeps a check state per row and a search filter. arrangedCount counts the
    // rows the filter shows.
    AddressBookPeopleController* rows = document->abPeopleArrayController();
    // Trace: "lee" shows Ann Lee and Di Lee, and Check All checks both. "di" shows only Di Lee,
    // and Uncheck All unchecks it. "bo" shows only Bo Ek, yet checkedCount is 1 for the hidden Ann
    // Lee. So checkedCount counts all rows, not only the shown ones.
    rows->setFilterText("lee");
    EXPECT_EQ(rows->arrangedCount(), 2);
    document->addressBookImportCheckAll();
    rows->setFilterText("di");
    document->addressBookImportUncheckAll();
    rows->setFilterText("bo");
    EXPECT_EQ(rows->checkedCount(), 1);
    // The checked row stays checked while the search hides it.
    document->addressBookImportOnlyChecked();
    settle();
    // Only Ann Lee is imported, although the "bo" search hides her row.
    EXPECT_EQ(recordNames(document), QStringList{"Ann Lee"});

    // Import All takes everyone, whatever is checked.
    openSheet(document);
    document->abPeopleArrayController()->setRowChecked(0, true);
    document->addressBookImportAll();
    settle();
    // The list holds the earlier Ann Lee followed by all four people; checking row 0 changed
    // nothing for Import All.
    EXPECT_EQ(recordNames(document), (QStringList{"Ann Lee", "Ann Lee", "Bo Ek", "Cy Fa", "Di Lee"}));
}

TEST_F(AddressBookImportTest, RecordsThatTheCategoryFilterHidesArriveWithoutDisturbingTheList)
{
    MyDocument* document = unlockedDocument();
    QvColoredCategoryArrayController* groups = categories(document);
    const DictionaryRef shown = groups->getLastCategory();
    // Renames the selected category, which the test takes to be the last one, to "Shown" through
    // its key path.
    groups->setValueForKeyPath(Value(QStringLiteral("Shown")), QStringLiteral("selection.cat_category"));
    const DictionaryRef other = groups->addWithName(QStringLiteral("Other"));
    groups->setSelectionIndex(-1); // new records go into the last category, "Other"
    FilteringArrayController* list = records(document);
    DictionaryRef visible = list->newObject();
    // One record is put by hand into "Shown"; it is the only record the filtered list will show.
    list->assignCategory(shown, visible);
    list->addObject(visible);
    document->setCategoryString(QStringLiteral("Shown"));
    // Rearranging applies the "Shown" category filter, so arrangedCount reflects it and is 1.
    list->rearrangeObjects();
    ASSERT_EQ(list->arrangedCount(), 1);
    // The test clears the selection before the import, so the selection checked after it comes
    // from the import.
    list->setSelectionIndex(-1);

    book.setPeople({person("Ann", "Lee"), person("Bo", "Ek")});
    openSheet(document);
    document->addressBookImportAll();
    settle();
    EXPECT_EQ(document->myArray()->count(), 3);
    // Both imported records went into "Other", which the filter hides, so the list still shows one
    // row.
    EXPECT_EQ(list->arrangedCount(), 1);
    EXPECT_EQ(list->selectionIndex(), 0); // a list with rows keeps one selected
    EXPECT_EQ(usage(other), 2);

    // Records the owner appended itself show at the next add, as the list is arranged again.
    DictionaryRef appended = list->newObject();
    list->assignCategory(shown, appended);
    // Appended straight into myArray, bypassing the list controller, so the list does not show
    // this record until it is arranged again.
    document->myArray()->addObject(Value(appended));
    book.setPeople({person("Cy", "Fa")});
    openSheet(document);
    document->addressBookImportAll();
    settle();
    // The next import rearranges the list, which brings in the appended "Shown" record: two rows.
    // The imported Cy Fa stays hidden in "Other".
    EXPECT_EQ(list->arrangedCount(), 2);

    document->showAllCategory();
    // mid(1) drops the first, hand-made record. The appended one lists as "First Name Last Name",
    // the defaults newObject gave it.
    EXPECT_EQ(recordNames(document).mid(1), (QStringList{"Ann Lee", "Bo Ek", "First Name Last Name", "Cy Fa"}));
    // With the category filter cleared, all five records show.
    EXPECT_EQ(list->arrangedCount(), 5);
}

TEST_F(AddressBookImportTest, TheListedPeopleAreImportedEvenWhenTheBookChangedMeanwhile)
{
    book.setPeople({person("Ann", "Lee"), person("Bo", "Ek")});
    MyDocument* document = unlockedDocument();
    openSheet(document);
    // Row 1 is Bo Ek in the list the sheet read.
    document->abPeopleArrayController()->setRowChecked(1, true);
    // The book now has Ann Lee at index 1. Bo Ek is still the one imported, so the import uses the
    // rows read when the sheet opened, not the book's current contents.
    book.setPeople({person("Zed", "New"), person("Ann", "Lee"), person("Bo", "Ek")});
    document->addressBookImportOnlyChecked();
    settle();
    EXPECT_EQ(recordNames(document), QStringList{"Bo Ek"});
}

TEST_F(AddressBookImportTest, RowsAndPeopleGoHoweverTheSheetEnds)
{
    book.setPeople({person("Ann", "Lee")});
    MyDocument* document = unlockedDocument();
    document->setFileURL(QUrl::fromLocalFile(QDir::temp().filePath("address-book-import.calvorin")));

    struct Ending {
        const char* how;
        std::function<void()> end;
    };
    const std::vector<Ending> endings = {
        {"Cancel", [&] { document->importFromAddressBookCancel(); }},
        {"Escape", [&] { QTest::keyClick(document->abPanel(), Qt::Key_Escape); }},
        {"a lock", [&] { document->lockAutomatically(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        openSheet(document);
        // Every row is checked before each ending, so any import leaking from the closed sheet
        // would show up as records.
        document->abPeopleArrayController()->setArrangedChecked(true);
        ending.end();
        // Gone at once, not only once the dialog is deleted: the next import opens a sheet.
        EXPECT_EQ(document->abPanel(), nullptr);
        settle();
        // The rows are emptied both in the people array and in its controller.
        EXPECT_EQ(document->abPeopleArray()->count(), 0);
        EXPECT_EQ(document->abPeopleArrayController()->arrangedCount(), 0);
        // Nothing was imported, and a later import does not bring it.
        document->addressBookImportAll();
        EXPECT_EQ(document->myArray()->count(), 0);
    }
    // The lock ending runs last in the list, so the document ends the loop encrypted.
    EXPECT_TRUE(document->isEncrypted());
}

TEST_F(AddressBookImportTest, ANewDocumentWithoutPasswordAsksForOneFirst)
{
    book.setPeople({person("Ann", "Lee")});
    MyDocument* document = newDocument(false);
    document->setRequiresMandatoryPassword(false); // the window's own request is another test's
    settle();
    const qsizetype alertsBefore = responder.alerts().size();
    // Asking for the import on a document with no password stops before the sheet.
    document->importFromAddressBook();
    settle();
    EXPECT_EQ(document->abPanel(), nullptr);
    // The book is never read: the password check comes before any read of the people.
    EXPECT_EQ(book.reads, 0);
    ASSERT_GT(responder.alerts().size(), alertsBefore);
    // The newest alert is the password request, the same text that other editing commands show.
    EXPECT_EQ(responder.alerts().back().messageText, "A password must be defined before adding data");
}

// Runs the same import with the desktop book marked unavailable, so importFromAddressBook goes
// through the file chooser.
class VCardImportTest : public AddressBookImportTest {
protected:
    void SetUp() override
    {
        AddressBookImportTest::SetUp();
        book.setAvailable(false);
    }
    // Writes bytes to a file in the temporary directory and returns its path. The QFile closes
    // when it leaves scope, before the path is used. The files go when the fixture's QTemporaryDir
    // is destroyed.
    QString write(const char* name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(VCardImportTest, WithoutADesktopBookTheFilesAreChosenFirst)
{
    MyDocument* document = unlockedDocument();
    // Cancelled: nothing.
    chooser.cancelNext();
    document->importFromAddressBook();
    settle();
    // Even the cancelled request is recorded, with its parent window and options.
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].window, document->window());
    EXPECT_TRUE(chooser.requests[0].options.allowsMultipleSelection);
    // The request allows several files and lists "vcf" among its allowed extensions.
    EXPECT_TRUE(chooser.requests[0].options.allowedExtensions.contains("vcf"));
    EXPECT_EQ(document->abPanel(), nullptr);

    // Two files, one with a damaged card.
    const QString first = write("a.vcf", "BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\nBEGIN:VCARD\nbroken\nEND:VCARD\n");
    // Upper-case "VCF" is read like lower-case; Bo Ek appears among the rows.
    const QString second = write("b.VCF", "BEGIN:VCARD\nN:Ek;Bo\nEND:VCARD\n");
    chooser.answerWith(QStringList{first, second});
    document->importFromAddressBook();
    settle();
    ASSERT_NE(document->abPanel(), nullptr);
    EXPECT_EQ(rowTexts(document), (QStringList{"Ann| Lee", "Bo| Ek"}));
    EXPECT_EQ(document->abPanel()->sourceLabel()->text(), "People of 2 vCard files");
    // The damaged card is counted on the sheet rather than listed.
    EXPECT_EQ(document->abPanel()->skippedLabel()->text(), "One damaged card was left out.");

    // From the sheet, the chooser is a sheet on the sheet, and its files replace the list.
    const QString third = write("c.vcard", "BEGIN:VCARD\nN:Fa;Cy\nEND:VCARD\n");
    chooser.answerWith(third);
    document->openVCardFiles();
    settle();
    // The third request: the cancelled one, the two-file one, and this one.
    ASSERT_EQ(chooser.requests.size(), 3);
    // Opened from the sheet, the chooser's parent is the panel itself.
    EXPECT_EQ(chooser.requests[2].window, document->abPanel());
    EXPECT_EQ(rowTexts(document), QStringList{"Cy| Fa"});
    EXPECT_EQ(document->abPanel()->sourceLabel()->text(), "People of “c.vcard”");
    // No card was damaged in this file, so the skipped line is hidden.
    EXPECT_FALSE(document->abPanel()->skippedLabel()->isVisibleTo(document->abPanel()));
    document->addressBookImportAll();
    settle();
    EXPECT_EQ(recordNames(document), QStringList{"Cy Fa"});
}

TEST_F(VCardImportTest, TypedValuesOfOtherProgramsLandInTheirFields)
{
    MyDocument* document = unlockedDocument();
    struct Expected {
        const char* key;
        const char* value;
    };
    const std::vector<std::pair<const char*, std::vector<Expected>>> files = {
        {"typed-values-3.0.vcf",
         {{"lastName", "Quinn"}, {"emailPersonal", "b@x.example"}, {"emailWork", "c@x.example"},
          {"phonePersonal", "+1 555 0101"}}},
        {"escapes-3.0.vcf",
         {{"note", "Provided \"AS IS\", without warranty.\nSee \\\\server\\share."},
          {"webPersonal", "http://www.example.com"}, {"addressWork", "Unit 4: Rear Yard, 62701, Springfield"}}},
        {"utf16be-3.0.vcf", {{"firstName", "Zoë"}, {"company", "Bäckerei Müller"}, {"phoneWork", "+49 89 123456"}}},
    };
    for (const auto& [file, expected] : files) {
        SCOPED_TRACE(file);
        // Each fixture file is one chooser answer; the document reads it as an import from files.
        chooser.answerWith(QStringLiteral(CALVORIN_TEST_FIXTURES "/vcard/") + QLatin1String(file));
        document->importFromAddressBook();
        settle();
        ASSERT_NE(document->abPanel(), nullptr);
        // Records are appended, so the first record made from this file sits at index before.
        const qsizetype before = document->myArray()->count();
        document->addressBookImportAll();
        settle();
        ASSERT_GT(document->myArray()->count(), before);
        const DictionaryRef record = document->myArray()->objectAtIndex(before).dictionary();
        // Each expected key is compared as a string; the key name is streamed into any failure
        // message.
        for (const Expected& e : expected)
            EXPECT_EQ(record->objectForKey(QLatin1String(e.key)).stringValue(), QString::fromUtf8(e.value)) << e.key;
    }
}

TEST_F(VCardImportTest, ADamagedCardCostsNoOtherAndTheSheetCountsIt)
{
    MyDocument* document = unlockedDocument();
    // A card with no END line, placed ahead of a sound card in the second case.
    const QByteArray noEnd = "BEGIN:VCARD\nN:Lost;End\n";
    struct Case {
        const char* what;
        QString file;
        QStringList rows;
        const char* skipped; // "" when the line is hidden
    };
    const std::vector<Case> cases = {
        {"a sound card, one without END, three cards the last cut off",
         QStringLiteral(CALVORIN_TEST_FIXTURES "/vcard/damaged-cards-3.0.vcf"), {"Ann| Lee", "Cy| Fa", "Di| Gu"},
         "2 damaged cards were left out."},
        {"the first card without END", write("first.vcf", noEnd + "BEGIN:VCARD\nN:Ek;Bo\nEND:VCARD\n"), {"Bo| Ek"},
         "One damaged card was left out."},
        {"sound cards only", write("sound.vcf", "BEGIN:VCARD\nN:Ek;Bo\nEND:VCARD\n"), {"Bo| Ek"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooser.answerWith(c.file);
        document->importFromAddressBook();
        settle();
        ASSERT_NE(document->abPanel(), nullptr);
        EXPECT_EQ(rowTexts(document), c.rows);
        QLabel* skipped = document->abPanel()->skippedLabel();
        // The skipped line is visible exactly when the case expects text for it.
        EXPECT_EQ(skipped->isVisibleTo(document->abPanel()), *c.skipped != '\0');
        if (*c.skipped)
            EXPECT_EQ(skipped->text(), c.skipped);
        // Cancelling closes the sheet, so the next case opens a fresh one.
        document->importFromAddressBookCancel();
        settle();
    }
}

TEST_F(VCardImportTest, FilesThatAreNoVCardAreNamedInOneAlertAndCostTheOthersNothing)
{
    MyDocument* document = unlockedDocument();
    const QString good = write("good.vcf", "BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\n");
    const QString other = write("other.vcf", "BEGIN:VCARD\nN:Ek;Bo\nEND:VCARD\n");
    const QString text = write("notes.vcf", "hello\n");
    // Never written, so reading it fails with an error from the file system.
    const QString missing = dir.filePath("missing.vcf");

    // The good file's people are listed, and the alert on the sheet names the other file.
    chooser.answerWith(QStringList{good, text});
    document->importFromAddressBook();
    settle();
    ASSERT_NE(document->abPanel(), nullptr);
    EXPECT_EQ(rowTexts(document), QStringList{"Ann| Lee"});
    EXPECT_EQ(document->abPanel()->sourceLabel()->text(), "People of “good.vcf”");
    ASSERT_FALSE(responder.alerts().isEmpty());
    // With a sheet up, the alert is attached to the panel rather than to the document window.
    EXPECT_EQ(responder.alerts().back().window, document->abPanel());
    EXPECT_EQ(responder.alerts().back().messageText, "The file “notes.vcf” could not be imported.");
    // A file with no card gets its reason as the informative text.
    EXPECT_EQ(responder.alerts().back().informativeText, "It holds no vCard.");

    // From the sheet: the files read replace the list, one alert names every other with its reason.
    const qsizetype alertsBefore = responder.alerts().size();
    chooser.answerWith(QStringList{text, good, other, missing});
    document->openVCardFiles();
    settle();
    EXPECT_EQ(rowTexts(document), (QStringList{"Ann| Lee", "Bo| Ek"}));
    EXPECT_EQ(document->abPanel()->sourceLabel()->text(), "People of 2 vCard files");
    // Both failed files are named in one alert, not one alert each.
    ASSERT_EQ(responder.alerts().size(), alertsBefore + 1);
    EXPECT_EQ(responder.alerts().back().messageText,
              "The files “notes.vcf” and “missing.vcf” could not be imported.");
    // The informative text holds one "“name”: reason" line per failed file, in the order they were
    // chosen.
    const QStringList reasons = responder.alerts().back().informativeText.split(u'\n');
    ASSERT_EQ(reasons.size(), 2);
    EXPECT_EQ(reasons[0], "“notes.vcf”: It holds no vCard.");
    // The missing file's reason comes from the file system, so only its prefix is checked.
    EXPECT_TRUE(reasons[1].startsWith("“missing.vcf”: ")) << qPrintable(reasons[1]);

    // None read: the list stays as it was.
    chooser.answerWith(missing);
    document->openVCardFiles();
    settle();
    EXPECT_EQ(responder.alerts().back().messageText, "The file “missing.vcf” could not be imported.");
    // No file was read, so the list from the previous step stays.
    EXPECT_EQ(rowTexts(document), (QStringList{"Ann| Lee", "Bo| Ek"}));
    document->importFromAddressBookCancel();
    settle();

    // Before a sheet, none read: no sheet, the alert on the window.
    chooser.answerWith(QStringList{text, missing});
    document->importFromAddressBook();
    settle();
    EXPECT_EQ(document->abPanel(), nullptr);
    // Without a sheet, the alert goes on the document's window for sheets.
    EXPECT_EQ(responder.alerts().back().window, document->windowForSheet());
    EXPECT_EQ(responder.alerts().back().messageText,
              "The files “notes.vcf” and “missing.vcf” could not be imported.");
    // A failed import leaves the document unedited.
    EXPECT_FALSE(document->isDocumentEdited());
}

} // namespace
