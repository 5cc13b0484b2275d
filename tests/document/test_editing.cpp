/*
 * Tests record editing on a document: adding, duplicating and deleting records, undo and redo, the
 * delete question, the password and lock guards, and the edited state. EditingTest builds three
 * records in two categories, then clears the undo history and the change count. Tests that loop
 * call prepare() again so each case starts from a fresh document. Snapshot captures records by
 * object identity together with both category usage counts, so an undo can be checked to restore
 * the same objects, not copies. expectTrueCounts recounts category links to check the stored usage
 * counts.
 */
#include "test_document_fixture.h"

#include "platform/DocumentWindow.h"
#include "platform/Sheet.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string_view>

namespace {

// Three records, Ann and Bob in Generic and Cem in Work, and a clean history.
class EditingTest : public ContactsDocumentTest {
protected:
    void SetUp() override
    {
        ContactsDocumentTest::SetUp();
        prepare();
    }
    // Replaces document with a new one; tests that loop rely on this to reset all state between
    // cases.
    void prepare()
    {
        document = newDocument();
        generic = categories(document)->arrangedObjectAt(0);
        work = categories(document)->addWithName("Work");
        for (const char* name : {"Ann", "Bob", "Cem"}) {
            records(document)->setSelectionIndexes({});
            // addRow leaves the new record selected, so firstSelectedObject is the record just
            // added and receives the name.
            document->addRow();
            records(document)->firstSelectedObject()->setObject(Value(name), "firstName");
        }
        // Cem, the third record, is moved to Work after creation, then the list is arranged again.
        records(document)->assignCategory(work, recordAt(document, 2));
        records(document)->rearrangeObjects();
        // Clearing the history and the change count makes every test start with no undo step and
        // an unedited document.
        document->undoManager()->clear();
        document->updateChangeCount(Document::ChangeCleared);
        settle();
    }

    struct Snapshot {
        // Raw pointers, so equality means the very same record objects in the same order.
        std::vector<Dictionary*> records;
        int generic = 0;
        int work = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const
    {
        Snapshot s;
        for (const Value& record : document->myArray()->objects())
            s.records.push_back(record.dictionary().get());
        // usage is read per category, so a snapshot also catches a count that an undo failed to
        // restore.
        s.generic = usage(generic);
        s.work = usage(work);
        return s;
    }
    // The counts are those of the records that link to each category.
    void expectTrueCounts() const
    {
        int inGeneric = 0;
        int inWork = 0;
        for (const Value& record : document->myArray()->objects()) {
            // Each comparison adds 0 or 1.
            inGeneric += categoryOf(record.dictionary()) == generic;
            inWork += categoryOf(record.dictionary()) == work;
        }
        EXPECT_EQ(usage(generic), inGeneric);
        EXPECT_EQ(usage(work), inWork);
    }
    QStringList names() const
    {
        QStringList list;
        for (const Value& record : document->myArray()->objects())
            list.append(record.valueForKey("firstName").stringValue());
        return list;
    }

    MyDocument* document = nullptr;
    DictionaryRef generic;
    DictionaryRef work;
};

} // namespace

TEST_F(EditingTest, EachStepIsDoneUndoneAndRedoneOnTheSameRecord)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"Add Record", [this] { document->addRow(); }, {"Ann", "Bob", "Cem", "First Name"}},
        {"Duplicate Record",
         [this] {
             records(document)->setSelectionIndex(1);
             document->duplicateRow();
         },
         {"Ann", "Bob", "Bob", "Cem"}},
        {"Delete Record",
         [this] {
             records(document)->setSelectionIndex(1);
             responder.answerWithButton("Delete");
             document->deleteRow();
             settle();
         },
         {"Ann", "Cem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the document SetUp made; later cases need a fresh one because the
        // previous case closed its document.
        if (&c != &cases.front())
            prepare();
        const Snapshot before = snapshot();
        int changes = document->changeCount();

        c.act();
        EXPECT_EQ(names(), c.after);
        expectTrueCounts();
        // Each command records exactly one undo step, named after the command.
        EXPECT_EQ(document->undoManager()->count(), 1);
        EXPECT_EQ(document->undoManager()->undoText(), c.name);
        EXPECT_GT(document->changeCount(), changes);
        changes = document->changeCount();
        const Snapshot done = snapshot();

        document->undoManager()->undo();
        // Comparing snapshots checks identity: undo must restore the original objects, not equal
        // copies.
        EXPECT_EQ(snapshot(), before) << "the same records, in the same order, with the same counts";
        EXPECT_EQ(document->undoManager()->redoText(), c.name);
        EXPECT_TRUE(document->isDocumentEdited()) << "an undone step still changes the document";
        // Undo does not lower the change count below its value after the step.
        EXPECT_GE(document->changeCount(), changes);

        // What the user selects in between does not steer the redo.
        records(document)->setSelectionIndex(0);
        document->undoManager()->redo();
        EXPECT_EQ(snapshot(), done);
        EXPECT_TRUE(document->isDocumentEdited());
        // Each case closes its document so the next prepare() starts alone.
        document->close();
        settle();
    }
}

TEST_F(EditingTest, AddingLeavesTheNewRecordSelectedInEditMode)
{
    document->addRow();
    const DictionaryRef added = recordAt(document, 3);
    EXPECT_EQ(added->objectForKey("firstName").stringValue(), "First Name");
    EXPECT_EQ(added->objectForKey("lastName").stringValue(), "Last Name");
    EXPECT_EQ(records(document)->firstSelectedObject(), added);
    EXPECT_EQ(document->selectedView(), MyDocument::EditModeView);
}

TEST_F(EditingTest, UndoActsOnTheRecordEvenWhenTheFilterHidesIt)
{
    document->addRow(); // in Generic, the category of nothing selected... the last category
    const DictionaryRef added = recordAt(document, 3);
    const DictionaryRef home = categoryOf(added);
    // Shown: only the other category's records.
    document->doSelectCatMenu(nameOf(home == work ? generic : work));
    ASSERT_LT(records(document)->indexOfArrangedObject(added.get()), 0);

    document->undoManager()->undo();
    EXPECT_LT(document->myArray()->indexOfObjectIdenticalTo(Value(added)), 0) << "undo took the hidden record out";
    expectTrueCounts();
    // A redo, undo, redo cycle must leave the record in the array once, not twice.
    document->undoManager()->redo();
    document->undoManager()->undo();
    document->undoManager()->redo();
    int occurrences = 0;
    for (const Value& record : document->myArray()->objects())
        occurrences += record.dictionary() == added;
    EXPECT_EQ(occurrences, 1);
    expectTrueCounts();

    // The same under a search that the record does not match.
    document->showAllCategory();
    // The "Cem" search hides Ann, Bob and the added record; undo still removes the added one,
    // leaving the three original names.
    document->setSearchText("Cem");
    records(document)->search();
    document->undoManager()->undo();
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob", "Cem"}));
    expectTrueCounts();
}

TEST_F(EditingTest, DeletingAsksAndNeedsASelectionWhenAnswered)
{
    // Nothing selected: nothing is asked.
    records(document)->setSelectionIndexes({});
    document->deleteRow();
    settle();
    EXPECT_TRUE(responder.alerts().isEmpty());

    records(document)->setSelectionIndex(1);
    responder.answerWithButton("Cancel");
    document->deleteRow();
    settle();
    ASSERT_EQ(responder.alerts().size(), 1);
    const ShownAlert& alert = responder.alerts().first();
    EXPECT_EQ(alert.messageText, "Delete Selected Row?");
    EXPECT_EQ(alert.informativeText, "The selected row will be removed from the document");
    EXPECT_EQ(alert.buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(alert.style, Alert::WarningStyle);
    EXPECT_TRUE(alert.asSheet);
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob", "Cem"}));

    // The selection goes while the question is up: confirming deletes nothing and records no step.
    responder.showNext();
    document->deleteRow();
    settle();
    auto* box = qobject_cast<QMessageBox*>(Sheet::attachedSheet(document->window()));
    ASSERT_NE(box, nullptr);
    records(document)->setSelectionIndexes({});
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove(u'&') == "Delete")
            button->click();
    settle();
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob", "Cem"}));
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(EditingTest, DuplicatingNeedsASelection)
{
    records(document)->setSelectionIndexes({});
    document->duplicateRow();
    EXPECT_EQ(document->myArray()->count(), 3);
    EXPECT_EQ(document->undoManager()->count(), 0);
}

TEST_F(EditingTest, ARecordPutBackAfterItsCategoryWentJoinsTheFirstCategory)
{
    const DictionaryRef cem = recordAt(document, 2);
    records(document)->setSelectionIndex(2);
    responder.answerWithButton("Delete");
    document->deleteRow();
    settle();
    categories(document)->setSelectionIndex(1);
    document->removeCategory();
    settle();
    ASSERT_EQ(categories(document)->arrangedCount(), 1);

    // One undo brings Cem back; with Work gone it links to Generic, whose count becomes 3.
    document->undoManager()->undo();
    EXPECT_EQ(categoryOf(cem), generic);
    EXPECT_EQ(usage(generic), 3);
}

TEST_F(EditingTest, NoDataGoesIntoADocumentWithoutAPassword)
{
    QList<QDialog*> sheets;
    // Sheets are collected here instead of being shown, so the test can count the one Define
    // Password opens.
    responder.setSheetHandler([&sheets](QDialog* sheet, QWidget*) { sheets.append(sheet); });
    // An empty password leaves the document without one, which blocks adding.
    document->setPlainPassword(QString());
    responder.answerWithButton("Define Password");
    document->addRow();
    settle();
    ASSERT_EQ(responder.alerts().size(), 1);
    EXPECT_EQ(responder.alerts().first().messageText, "A password must be defined before adding data");
    EXPECT_EQ(responder.alerts().first().informativeText,
              "After defining a password used to protect this document, it will be possible to add data.");
    EXPECT_EQ(responder.alerts().first().style, Alert::InformationalStyle);
    EXPECT_EQ(sheets.size(), 1) << "Define Password opens the password sheet";
    EXPECT_EQ(document->myArray()->count(), 3);

    records(document)->setSelectionIndex(0);
    // Duplicating is refused as well, and records no step.
    document->duplicateRow();
    settle();
    EXPECT_EQ(document->myArray()->count(), 3);
    EXPECT_EQ(document->undoManager()->count(), 0);
}

TEST_F(EditingTest, ALockedDocumentTakesNoRecords)
{
    // Marked encrypted: add, duplicate and delete all do nothing and ask nothing.
    document->setIsEncrypted(true);
    records(document)->setSelectionIndex(0);
    document->addRow();
    document->duplicateRow();
    document->deleteRow();
    settle();
    EXPECT_EQ(document->myArray()->count(), 3);
    EXPECT_TRUE(responder.alerts().isEmpty());
    EXPECT_EQ(document->undoManager()->count(), 0);
}

TEST_F(EditingTest, EveryStepLeavesTheDocumentEditedUntilItIsSavedOrReverted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One letter a move: d duplicate, a add, x delete, f type into a field of the
    // record, u undo, r redo, s save, v revert.
    struct Case {
        const char* moves;
        bool edited;
    };
    // Trace: "dsurs" ends with a save, so it is unedited. "dsu" undoes a step after the save, so
    // it is edited. "dsuv" is unedited again after the revert.
    const Case cases[] = {
        {"dsu", true},   {"dsur", true},  {"dusr", true},  {"asu", true},    {"xsu", true},
        {"adsuu", true}, {"afdsuu", true}, {"dsurs", false}, {"dsuv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        prepare();
        // Each case saves to its own file, named after its moves.
        const QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("%1.calvorin").arg(c.moves)));
        document->setFileURL(file);
        for (const char move : std::string_view(c.moves)) {
            // Row 0 is selected before each move, so duplicate, delete and typing act on a record.
            records(document)->setSelectionIndex(0);
            switch (move) {
            case 'd': document->duplicateRow(); break;
            case 'a': document->addRow(); break;
            case 'x':
                responder.answerWithButton("Delete");
                document->deleteRow();
                break;
            case 'f': {
                document->switchToEditMode();
                settle();
                auto* field = document->window()->findChild<QLineEdit*>("edit_firstName");
                // Typing needs the first-name field shown and editable in edit mode.
                ASSERT_TRUE(field && field->isVisible() && !field->isReadOnly());
                QTest::keyClicks(field, "z");
                ASSERT_TRUE(records(document)->firstSelectedObject()->objectForKey("firstName").stringValue().endsWith('z'));
                break;
            }
            case 'u': document->undoManager()->undo(); break;
            case 'r': document->undoManager()->redo(); break;
            case 's': document->saveDocument(); break;
            case 'v':
                responder.answerWithButton("Revert");
                document->revertDocumentToSaved();
                break;
            }
            settle();
            if (move == 's' || move == 'v') {
                ASSERT_FALSE(document->isDocumentEdited()) << "the save or revert itself worked";
            }
        }
        DocumentWindow* window = document->window();
        EXPECT_EQ(window->isWindowModified(), c.edited) << "the title's edited mark";
        // Revert is enabled exactly when the document counts as edited.
        QAction* revert = window->command("revertDocumentToSaved");
        ASSERT_NE(revert, nullptr);
        EXPECT_EQ(revert->isEnabled(), c.edited);

        // Unscripted, the question is dismissed and the document stays.
        const qsizetype alertsBefore = responder.alerts().size();
        // QPointer turns null once the document object is deleted, so after settle it shows
        // whether the close went through.
        const QPointer<MyDocument> kept(document);
        document->performClose();
        settle();
        const bool asked = responder.alerts().size() > alertsBefore;
        EXPECT_EQ(asked, c.edited) << "the close question";
        if (asked) {
            EXPECT_TRUE(responder.alerts().last().messageText.startsWith("Do you want to save the changes"));
        }
        // A closed document is gone once its deletion has run.
        EXPECT_EQ(!kept || kept->isClosed(), !c.edited);
    }
}
