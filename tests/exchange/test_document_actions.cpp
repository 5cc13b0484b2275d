/*
 * Covers actions a person starts from a contacts document's window: opening a field of the
 * selected contact as an address, deleting the selected contact after a confirmation alert,
 * refusing an import while no password is set, refusing malformed text files under an
 * address-space cap, and naming an address nothing could open. Each test makes a document with
 * newDocument and calls settle so its queued work runs. The test then drives the document and
 * reads back what the scripted responder, chooser or recording opener saw. Any scripted answer is
 * set before the action that asks for it.
 */
#include "import_fixture.h"

#include "common/BoundedRun.h"

#include "document/FilteringArrayController.h"
#include "platform/UrlOpener.h"

#include <QUndoStack>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(ImportTest, OpenFieldOpensTheSelectedContactsAddressByTag)
{
    // Collects every URL the document hands over to be opened; each check below reads and clears
    // its opened list.
    RecordingUrlOpener opener;
    MyDocument* document = newDocument();
    settle();
    // Field values are set directly on the record: firstName holds a host-like string and
    // webPersonal an empty one, so the tag table can show which fields lead to an open.
    const DictionaryRef record = records(document)->newObject();
    record->setObject(Value(QStringLiteral("example.net")), QStringLiteral("firstName"));
    record->setObject(Value(QStringLiteral("www.example.org")), QStringLiteral("webWork"));
    record->setObject(Value(QStringLiteral("ann@example.org")), QStringLiteral("emailPersonal"));
    record->setObject(Value(QStringLiteral("")), QStringLiteral("webPersonal"));
    document->addTheRecord(record);

    struct Case {
        int tag;
        bool opens;
    };
    // Out-of-range tags (0, 16, -3) open nothing; 1, 8 and 13 open exactly one URL for this
    // record; 14 and 15 open none. The list is cleared on each pass so every count belongs to a
    // single call.
    for (const Case& c : {Case{0, false}, Case{16, false}, Case{-3, false}, Case{1, true}, Case{8, true},
                          Case{13, true}, Case{14, false}, Case{15, false}}) {
        SCOPED_TRACE(c.tag);
        opener.opened.clear();
        document->openField(c.tag);
        EXPECT_EQ(opener.opened.size(), c.opens ? 1 : 0);
    }
    opener.opened.clear();
    document->openField(8);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first().host(), "www.example.org");
    opener.opened.clear();
    // value(0) gives an empty QUrl when nothing was opened, so this fails on the scheme instead of
    // reading past the end.
    document->openField(13);
    EXPECT_EQ(opener.opened.value(0).scheme(), "mailto");

    opener.opened.clear();
    // The web button takes the same path as the field and opens one URL.
    document->openUrlWebWork();
    EXPECT_EQ(opener.opened.size(), 1);

    // Without a selection nothing is opened.
    records(document)->setSelectionIndex(-1);
    // With the selection cleared, both the field and the button must open nothing, and the Delete
    // command goes disabled with it.
    opener.opened.clear();
    document->openField(8);
    document->openUrlWebWork();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_FALSE(document->deleteRowShouldBeEnabled());
}

TEST_F(ImportTest, DeleteRowsAsksAndDeletesTheContactSelectedThen)
{
    MyDocument* document = newDocument();
    settle();
    // Two contacts; selecting index 0 makes Ann the one to delete, so Bob alone must remain.
    for (const char* name : {"Ann", "Bob"}) {
        const DictionaryRef record = records(document)->newObject();
        record->setObject(Value(QString::fromLatin1(name)), QStringLiteral("firstName"));
        document->addTheRecord(record);
    }
    records(document)->setSelectionIndex(0);
    EXPECT_TRUE(document->deleteRowShouldBeEnabled());

    // Cancel leaves both records in place. The checks pin the alert down: a warning shown as a
    // sheet, with Cancel first and Delete Contact second.
    responder.answerWithButton(QStringLiteral("Cancel"));
    document->deleteRows();
    settle();
    ASSERT_EQ(responder.alerts().size(), 1);
    const ShownAlert& alert = responder.alerts().first();
    EXPECT_EQ(alert.messageText, "Delete the selected contact");
    EXPECT_EQ(alert.informativeText, "Are you sure to delete the selected contact?");
    EXPECT_EQ(alert.buttons, (QStringList{"Cancel", "Delete Contact"}));
    EXPECT_EQ(alert.style, Alert::WarningStyle);
    EXPECT_TRUE(alert.asSheet);
    EXPECT_EQ(document->myArray()->count(), 2);

    // The deletion is one undo step named "Delete Record", and a single undo brings back both
    // records.
    responder.answerWithButton(QStringLiteral("Delete Contact"));
    document->deleteRows();
    settle();
    ASSERT_EQ(document->myArray()->count(), 1);
    EXPECT_EQ(column(document, "firstName"), QStringList{"Bob"});
    EXPECT_EQ(document->undoManager()->undoText(), "Delete Record");
    document->undoManager()->undo();
    EXPECT_EQ(document->myArray()->count(), 2);

    // The selection is read when the answer comes: none by then deletes nothing.
    records(document)->setSelectionIndex(0);
    QPointer<MyDocument> doc(document);
    // showNext leaves the next alert up unanswered. The selection can then be cleared while the
    // sheet is attached. Sheet::end returns the second button, Delete Contact, yet the count stays
    // 2 because the selection is read only when the answer arrives.
    responder.showNext();
    document->deleteRows();
    records(document)->setSelectionIndex(-1);
    Sheet::end(Sheet::attachedSheet(document->myWindow()), Alert::SecondButtonReturn);
    settle();
    EXPECT_EQ(document->myArray()->count(), 2);

    // No selection: nothing is asked.
    const int asked = responder.alerts().size();
    // The selection is still -1 here, so deleteRows must show no new alert at all.
    document->deleteRows();
    settle();
    EXPECT_EQ(responder.alerts().size(), asked);
}

TEST_F(ImportTest, ImportWaitsForAPassword)
{
    MyDocument* document = newDocument();
    settle();
    // With an empty password, importFromText stops at an alert: no import manager is made and the
    // chooser is never asked for a file.
    document->setPlainPassword(QString());
    responder.answerWithButton(QStringLiteral("Cancel"));
    document->importFromText();
    settle();
    EXPECT_EQ(document->myImportManager(), nullptr);
    EXPECT_TRUE(chooser.requests.isEmpty());
    EXPECT_EQ(responder.messageTexts().value(0), "A password must be defined before adding data");
}

// Malformed input under a cap on the address space: every one is refused with
// an alert, within the cap, and adds nothing.
TEST_F(ImportTest, MalformedFilesAreRefusedWithinAMemoryCap)
{
    // A FIFO with no writer would block a plain read-only open, so the load must return with
    // "could not be read" instead of waiting.
    const QString fifo = dir.filePath(QStringLiteral("x.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // With mode 0 the file cannot be opened, except by root. For root the case carries a null
    // message, and the loop skips it.
    const QString unreadable = write("locked.csv", "a,b\n");
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    const QString large = dir.filePath(QStringLiteral("large.csv"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes the file one byte past kMaximumFileSize without the test writing its
        // contents, so the size check must refuse it with "is too large".
        ASSERT_TRUE(file.resize(QvSmartStringFileReader::kMaximumFileSize + 1));
    }
    struct Case {
        const char* name;
        QString path;
        int encoding;
        const char* message;
    };
    // Each row gives the file, the encoding index passed to load, and a fragment of the expected
    // alert. For example, 50 << 20 is 52,428,800 commas: one line of empty fields. Repeating "x,"
    // a million times gives 2,000,000 bytes on one line with 1,000,001 fields.
    const std::vector<Case> table = {
        {"truncated utf-8", write("cut.csv", "Ann,L\xC3"), 1, "not in the chosen text encoding"},
        {"truncated utf-16", write("cut16.csv", QByteArray("\xFF\xFE" "a\0,", 5)), 10, "not in the chosen text encoding"},
        {"lone surrogate", write("sur.csv", QByteArray("\xFF\xFE" "a\0\x00\xD8", 6)), 12, "not in the chosen text encoding"},
        {"nuls only", write("nul.csv", QByteArray(64, '\0')), 0, "is not a text file"},
        {"a nul in utf-8", write("nul8.csv", QByteArray("Ann,\0Lee\n", 9)), 1, "not in the chosen text encoding"},
        {"50 MB line of commas", write("commas.csv", QByteArray(50 << 20, ',')), 0, "holds nothing to import"},
        {"a million columns", write("wide.csv", QByteArray("x,").repeated(1000000)), 0, "has too many columns"},
        {"a fifo named x.csv", fifo, 0, "could not be read"},
        {"an unreadable file", unreadable, 0, ::geteuid() == 0 ? nullptr : "could not be read"},
        {"over the limit", large, 0, "is too large"},
        {"a missing file", dir.filePath("gone.csv"), 0, "could not be read"},
    };
    MyDocument* document = newDocument();
    settle();
    // One document serves every case. Each case must leave it with no records and no sheet
    // attached, so state left by one case would show up in the next.
    for (const Case& c : table) {
        if (!c.message)
            continue;
        SCOPED_TRACE(c.name);
        MyDataImportManager* m = nullptr;
        {
            // The file in clear as bytes, as text and as lines: a few times its size.
            AddressSpaceCap cap(640 << 20);
            // 640 << 20 is 671,088,640 bytes. The cap lasts only while cap is in scope, so the
            // load alone runs under it and the checks below do not. capped() confirms the limit
            // took effect.
            ASSERT_TRUE(cap.capped());
            // load answers the chooser with the path, starts the import, sets format 0 and the
            // case's encoding, then settles until reading is done.
            m = load(document, c.path, 0, c.encoding);
        }
        // The manager exists, so the refusal comes after the import started: no rows, no
        // destination fields, no records and no mapping sheet.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->importedRowCount(), 0);
        EXPECT_EQ(m->destFieldArray()->count(), 0);
        EXPECT_EQ(document->myArray()->count(), 0);
        ASSERT_FALSE(responder.alerts().isEmpty());
        // Only a fragment of the message is fixed; the rest of its text is not checked.
        EXPECT_TRUE(responder.alerts().last().messageText.contains(QLatin1String(c.message)))
            << responder.alerts().last().messageText.toStdString();
        EXPECT_EQ(Sheet::attachedSheet(document->myWindow()), nullptr);
    }
}

TEST_F(ImportTest, AnAddressNothingOpensIsNamedInASheetOnTheDocumentWindow)
{
    // With answer false, every open the opener receives reports failure. That failure is what
    // should bring up the sheet.
    RecordingUrlOpener opener;
    opener.answer = false;
    MyDocument* document = newDocument();
    settle();
    const DictionaryRef record = records(document)->newObject();
    record->setObject(Value(QStringLiteral("just a name")), QStringLiteral("firstName"));
    record->setObject(Value(QStringLiteral("www.example.org")), QStringLiteral("webWork"));
    record->setObject(Value(QStringLiteral("ann@example.org")), QStringLiteral("emailPersonal"));
    document->addTheRecord(record);

    const struct {
        const char* name;
        std::function<void()> open;
        QString named; // empty: no address, nothing to tell
    } cases[] = {
        {"web field", [&] { document->openField(8); }, "http://www.example.org"},
        {"web button", [&] { document->openUrlWebWork(); }, "http://www.example.org"},
        {"mail field", [&] { document->openField(13); }, "ann@example.org"},
        {"a name", [&] { document->openField(1); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts pile up across cases, so each case counts from its own starting size.
        const qsizetype before = responder.alerts().size();
        c.open();
        settle();
        if (c.named.isEmpty()) {
            EXPECT_EQ(responder.alerts().size(), before);
            continue;
        }
        ASSERT_EQ(responder.alerts().size(), before + 1);
        const ShownAlert& alert = responder.alerts().last();
        // The address is framed in curly quotes, and the sheet hangs on the document's own window.
        EXPECT_EQ(alert.messageText, QStringLiteral("“%1” could not be opened.").arg(c.named));
        EXPECT_TRUE(alert.asSheet);
        EXPECT_EQ(alert.window, document->window());
    }
}
