/*
 * Checks the controller that lists contact records over the shared record array, together with the
 * category list it works with. The tests cover how new records get a category and are counted in
 * it, and how the category and search filters shape the arranged list, its description and the
 * filter strip. They also cover how removal, putting records back, duplication and records
 * appended straight into the array keep the usage counts and the selection right. RecordTableModel
 * is checked for how it shows the arrangement. Each test starts from three categories made in the
 * fixture's constructor, Home being the last, and re-filters through arrange so that no test
 * depends on a filter left over from an earlier one.
 */
#include "controller_fixture.h"

#include "document/RecordTableModel.h"
#include "platform/Alert.h"
#include "platform/MainQueue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Fixture with three categories and a helper that applies both filters at once; the controllers,
// record array, clock and document stub come from ControllerFixture.
class RecordList : public ControllerFixture {
protected:
    // The order matters: Home is the last category, which is where new records go when no
    // selection decides otherwise, and Work is the first, which takes records whose category has
    // gone. "Work 2" shares a prefix with "Work", so the tests can show that the category filter
    // compares whole names.
    RecordList()
    {
        work = addCategory("Work");
        work2 = addCategory("Work 2");
        home = addCategory("Home");
    }

    // Sets both strings before rearranging, so each call fully replaces the previous filter; an
    // empty or null string turns that filter off.
    void arrange(const QString& category, const QString& search)
    {
        records.setCategoryString(category);
        records.setSearchString(search);
        records.rearrangeObjects();
    }

    // Kept as references so tests can compare a record's categoryPtr with the category object
    // itself and read its usage count.
    DictionaryRef work, work2, home;
};

} // namespace

// A new record is made by the list but not added to it, yet it is already counted in its category.
TEST_F(RecordList, NewRecordHasTheNineteenKeysInOrder)
{
    const DictionaryRef record = records.newObject();
    const QStringList keys{"firstName", "lastName",      "company",     "phoneWork",     "faxWork",
                           "emailWork", "addressWork",   "webWork",     "phonePersonal", "faxPersonal",
                           "mobile",    "pager",         "emailPersonal", "webPersonal", "addressPersonal",
                           "note",      "creationDate",  "usageCount",  "categoryPtr"};
    // The keys must be present and in exactly this order, not just as a set.
    ASSERT_EQ(record->allKeys(), keys);
    EXPECT_EQ(record->objectForKey("firstName"), Value("First Name"));
    EXPECT_EQ(record->objectForKey("lastName"), Value("Last Name"));
    // Indexes 2 to 15 run from company to note; every one of these starts as an empty string
    // rather than missing.
    for (qsizetype i = 2; i < 16; ++i)
        EXPECT_EQ(record->objectForKey(keys[i]), Value(QString())) << keys[i].toStdString();
    EXPECT_EQ(record->objectForKey("creationDate").kind(), Value::Kind::Date);
    // The creation date comes from the fixture's clock, so the tests can move time forward (see
    // the duplicate test).
    EXPECT_EQ(record->objectForKey("creationDate").toDateTime(), clock.currentDateTime());
    EXPECT_EQ(record->objectForKey("usageCount"), Value::int64(0));
    // The category itself, not a copy; counted at once, though not yet listed.
    EXPECT_EQ(record->objectForKey("categoryPtr").dictionary(), home);
    // Home has a count of 1 while recordArray is still empty; whoever later discards such a record
    // must uncount it.
    EXPECT_EQ(usage(home), 1);
    EXPECT_EQ(recordArray->count(), 0);
}

// The category for a new record depends on both selections: a selected category lets the selected
// records decide, and otherwise the last category is used.
TEST_F(RecordList, NewRecordsGoToTheSelectedRecordsCategoryOrTheLastOne)
{
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    const DictionaryRef bob = addRecord(work2, {{"firstName", "Bob"}});

    // No record selected: the last category.
    records.setSelectionIndexes({});
    EXPECT_EQ(records.catToAssignToNewObject(), home);
    // Records and a category selected: the last selected record's category.
    categories.setSelectedObjects({home});
    records.setSelectedObjects({ann, bob});
    // Ann (Work) and Bob (Work 2) are selected, and Bob comes last, so Work 2 wins even though
    // Home is the selected category.
    EXPECT_EQ(records.catToAssignToNewObject(), work2);
    records.addObject(records.newObject());
    // Work 2 now holds Bob plus the added record.
    EXPECT_EQ(usage(work2), 2);
    // Without a selected category the last category again.
    records.setSelectedObjects({ann});
    categories.setSelectionIndexes({});
    EXPECT_EQ(records.catToAssignToNewObject(), home);
    expectCountsRight();
}

// A list whose category controller is empty still gives a new record a category, by creating one
// there and counting the record in it.
TEST_F(RecordList, WithoutAnyCategoryANewRecordMakesOne)
{
    FilteringArrayController list;
    QvColoredCategoryArrayController none;
    list.setMyCategoryArrayController(&none);
    const DictionaryRef record = list.newObject();
    ASSERT_EQ(none.content()->count(), 1);
    EXPECT_EQ(record->objectForKey("categoryPtr").dictionary(), none.getLastCategory());
    EXPECT_EQ(usage(none.getLastCategory()), 1);
}

// The category filter matches a category's whole name while ignoring case: "work" and "WORK 2"
// each pick one category, and "Wor" picks none.
TEST_F(RecordList, CategoryFilterIgnoresCaseOnly)
{
    addRecord(work, {{"firstName", "Ann"}});
    addRecord(work2, {{"firstName", "Bob"}});
    addRecord(home, {{"firstName", "Cid"}});
    // A record without a categoryPtr is added straight to the array; it shows only when no
    // category filter is set.
    const DictionaryRef loose = Dictionary::create({{"firstName", Value("Dee")}});
    recordArray->addObject(Value(loose));

    const struct {
        QString filter;
        QStringList shown;
        QString display;
    } cases[] = {
        {"work", {"Ann"}, "category \"work\""},
        {"WORK 2", {"Bob"}, "category \"WORK 2\""},
        {"Wor", {}, "category \"Wor\""},
        {"", {"Ann", "Bob", "Cid", "Dee"}, ""},
        {QString(), {"Ann", "Bob", "Cid", "Dee"}, ""},
    };
    // Both an empty and a null filter show all four records and give an empty description.
    for (const auto& c : cases) {
        arrange(c.filter, QString());
        EXPECT_EQ(arrangedFirstNames(), c.shown) << c.filter.toStdString();
        EXPECT_EQ(records.usedFilterDisplay(), c.display);
    }
}

// Each of these 18 keys is searched, including "category" and "resultingName", which a new record
// does not have.
TEST_F(RecordList, SearchLooksThroughEachSearchedKey)
{
    const QStringList keys{"addressPersonal", "addressWork", "category",      "company",   "emailPersonal",
                           "emailWork",       "faxPersonal", "faxWork",       "firstName", "lastName",
                           "mobile",          "note",        "pager",         "phonePersonal", "phoneWork",
                           "resultingName",   "webPersonal", "webWork"};
    for (const QString& key : keys) {
        // The array is cleared on each pass, so only Plain and Holder are ever searched.
        recordArray->removeAllObjects();
        const DictionaryRef plain = Dictionary::create({{"firstName", Value("Plain")}});
        const DictionaryRef holder = Dictionary::create({{"firstName", Value("Holder")}});
        // Upper case with an accented letter, searched in lower case, shows that case folding also
        // covers non-ASCII text.
        holder->setObject(Value(QStringLiteral("x NEEDLÉ y")), key);
        recordArray->addObject(Value(plain));
        recordArray->addObject(Value(holder));
        arrange(QString(), "needlé");
        EXPECT_EQ(records.arrangedObjects(), std::vector<DictionaryRef>({holder})) << key.toStdString();
    }

    // Keys outside the list, and values that are not text, never match.
    recordArray->removeAllObjects();
    // "categoryNAME" is not a searched key, 42 is an int32 rather than text, and lastName is
    // empty, so neither search below finds the record.
    recordArray->addObject(Value(Dictionary::create({{"categoryNAME", Value("needle")},
                                                     {"firstName", Value::int32(42)},
                                                     {"lastName", Value(QString())}})));
    arrange(QString(), "needle");
    EXPECT_TRUE(records.arrangedObjects().empty());
    arrange(QString(), "42");
    EXPECT_TRUE(records.arrangedObjects().empty());
}

// The search matches substrings in any searched key while ignoring case, and it applies on top of
// the category filter.
TEST_F(RecordList, SearchIgnoresCaseAndCombinesWithTheCategory)
{
    addRecord(work, {{"firstName", "Joanna"}});
    addRecord(home, {{"firstName", "Bob"}, {"note", "the annex"}});
    addRecord(work, {{"firstName", "Cid"}});
    DictionaryRef migrated = addRecord(work2, {{"firstName", "Dee"}});
    // Dee matches "ann" only through resultingName ("Annual"), and Eve only through her plain
    // "category" string ("Canning").
    migrated->setObject(Value("Annual"), "resultingName");
    // Eve has no categoryPtr, so she shows only in the cases without a category filter.
    recordArray->addObject(Value(Dictionary::create({{"firstName", Value("Eve")}, {"category", Value("Canning")}})));

    const struct {
        QString category;
        QString search;
        QStringList shown;
        QString display;
        bool active;
    } cases[] = {
        {"", "ANN", {"Joanna", "Bob", "Dee", "Eve"}, " search string \"ANN\"", true},
        {"Work", "ann", {"Joanna"}, "category \"Work\" and search string \"ann\"", true},
        {"Home", "ANNEX", {"Bob"}, "category \"Home\" and search string \"ANNEX\"", true},
        {"Work", "", {"Joanna", "Cid"}, "category \"Work\"", true},
        {"Work", "zzz", {}, "category \"Work\" and search string \"zzz\"", true},
        {"", "", {"Joanna", "Bob", "Cid", "Dee", "Eve"}, "", false},
    };
    for (const auto& c : cases) {
        // stripShown is emptied each round, so each arrange must report exactly one strip state,
        // equal to whether a filter is active.
        document.stripShown.clear();
        arrange(c.category, c.search);
        EXPECT_EQ(arrangedFirstNames(), c.shown) << c.category.toStdString() << "/" << c.search.toStdString();
        EXPECT_EQ(records.usedFilterDisplay(), c.display);
        EXPECT_EQ(records.filterInAction(), Value::boolean(c.active));
        EXPECT_EQ(document.stripShown, std::vector<bool>({c.active}));
    }
}

TEST_F(RecordList, SearchActionTakesTheDocumentTextAndSelectsTheFirstRecord)
{
    // Before any search has run, filterInAction is null rather than false.
    EXPECT_TRUE(FilteringArrayController().filterInAction().isNull());
    addRecord(work, {{"firstName", "Ann"}});
    addRecord(work, {{"firstName", "Bob"}});
    addRecord(work, {{"firstName", "Bobby"}});
    // Ann is selected first; after the search hides her, the first arranged record (Bob) becomes
    // the selection at index 0.
    records.setSelectionIndex(0);

    document.search = "bob";
    // search() takes its text from the document's search field rather than from an argument.
    records.search();
    EXPECT_EQ(records.searchString(), "bob");
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Bob", "Bobby"}));
    EXPECT_EQ(records.selectionIndex(), 0);
    EXPECT_EQ(records.filterInAction(), Value::boolean(true));

    document.search = "nobody";
    records.search();
    EXPECT_TRUE(records.arrangedObjects().empty());
    // When nothing matches, the selection index is -1.
    EXPECT_EQ(records.selectionIndex(), -1);

    // An empty search brings back all three records and hides the strip.
    document.search.clear();
    records.search();
    EXPECT_EQ(records.arrangedCount(), 3);
    EXPECT_EQ(records.filterInAction(), Value::boolean(false));
    EXPECT_EQ(document.stripShown.back(), false);
}

TEST_F(RecordList, EditsAreSearchedAtOnce)
{
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    addRecord(work, {{"firstName", "Bob"}});
    arrange(QString(), "ann");
    ASSERT_EQ(arrangedFirstNames(), QStringList({"Ann"}));

    // Through the record view's binding.
    records.setSelectedObjects({ann});
    // Ann is edited through the selection key path while the "ann" search is active. Renamed to
    // Zoe, she no longer matches and drops out on the next rearrange.
    EXPECT_TRUE(records.setValueForKeyPath(Value("Zoe"), "selection.firstName"));
    EXPECT_EQ(records.valueForKeyPath("selection.firstName"), Value("Zoe"));
    records.rearrangeObjects();
    EXPECT_TRUE(records.arrangedObjects().empty());

    // Elsewhere, announced.
    ann->setObject(Value("Hannah"), "note");
    records.recordDidChange(ann.get());
    records.rearrangeObjects();
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Zoe"}));
}

TEST_F(RecordList, SearchedTextGoesWithTheRecords)
{
    // Weak pointers show whether the controller still holds anything for a record once the array
    // has let it go.
    std::weak_ptr<Dictionary> emptied, replaced;
    emptied = addRecord(work, {{"firstName", "Ann"}});
    arrange(QString(), "ann");
    // Emptied in place, as when the document is locked.
    recordArray->removeAllObjects();
    arrange(QString(), QString());
    EXPECT_TRUE(emptied.expired());

    replaced = addRecord(work, {{"firstName", "Bob"}});
    arrange(QString(), "bob");
    recordArray->removeAllObjects();
    // Replacing the content array, rather than only emptying it, must also let the record go.
    records.setContent(Array::create());
    EXPECT_TRUE(replaced.expired());
}

// Removal asks first through a sheet alert; the answer is acted on only when the queued work runs.
TEST_F(RecordList, ConfirmedRemovalRemovesAndUncountsEverySelectedRecord)
{
    ScriptedResponder responder;
    ManualMainQueue queue;
    QWidget window;
    records.setMyWindow(&window);
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    const DictionaryRef bob = addRecord(home, {{"firstName", "Bob"}});
    addRecord(work, {{"firstName", "Cid"}});
    const DictionaryRef dee = addRecord(work, {{"firstName", "Dee"}});

    records.setSelectedObjects({ann, bob, dee});
    // Cancel leaves all four records in place and counts no change to the document.
    responder.answerWithButton("Cancel");
    records.remove();
    queue.runAll();
    ASSERT_EQ(responder.alerts().size(), 1);
    const ShownAlert& alert = responder.alerts().front();
    // The message is the same for three selected records as for one.
    EXPECT_EQ(alert.messageText, "Delete selected contact?");
    EXPECT_EQ(alert.informativeText, "");
    EXPECT_EQ(alert.buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(alert.style, Alert::WarningStyle);
    EXPECT_TRUE(alert.asSheet);
    EXPECT_EQ(alert.window, &window);
    EXPECT_EQ(recordArray->count(), 4);
    EXPECT_EQ(document.changes, 0);

    responder.answerWithButton("Delete");
    records.remove();
    queue.runAll();
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Cid"}));
    // Of the selected records, Ann and Dee leave Work and Bob leaves Home; Cid keeps Work at 1.
    EXPECT_EQ(usage(work), 1);
    EXPECT_EQ(usage(home), 0);
    EXPECT_EQ(document.changes, 1);
    expectCountsRight();

    // Nothing selected: nothing asked, nothing removed.
    records.setSelectionIndexes({});
    // With an empty selection no alert is shown (the count stays at 2) and the one remaining
    // record stays.
    records.remove();
    queue.runAll();
    EXPECT_EQ(responder.alerts().size(), 2);
    EXPECT_EQ(recordArray->count(), 1);
}

// These calls follow what the document's undo and redo steps do: each removal returns the array
// index at which the matching insert puts the record back.
TEST_F(RecordList, AddRemoveAndPutBackKeepCountsWhateverTheFilters)
{
    addRecord(work, {{"firstName", "Ann"}});
    addRecord(home, {{"firstName", "Bob"}});

    // Add, then undo and redo twice, as the document's undo steps do.
    const DictionaryRef added = records.newObject();
    records.addObject(added);
    EXPECT_EQ(records.firstSelectedObject(), added);
    expectCountsRight();
    // Ann and Bob come first, so the added record sits at array index 2.
    const qsizetype index = records.removeObject(added);
    EXPECT_EQ(index, 2);
    expectCountsRight();
    records.insertObject(added, index);
    records.removeObject(added);
    records.insertObject(added, index);
    EXPECT_EQ(recordArray->objectAtIndex(2).dictionary(), added);
    expectCountsRight();

    // Hidden by the filters, a record still goes and comes back in its place.
    arrange("Home", "bob");
    const DictionaryRef ann = recordArray->objectAtIndex(0).dictionary();
    // The filters hide Ann, yet the removal below still finds her by her array index, 0.
    ASSERT_EQ(records.indexOfArrangedObject(ann.get()), -1);
    EXPECT_EQ(records.removeObject(ann), 0);
    expectCountsRight();
    // Removing a record that is no longer in the array returns -1.
    EXPECT_EQ(records.removeObject(ann), -1);
    records.insertObject(ann, 0);
    EXPECT_EQ(recordArray->objectAtIndex(0).dictionary(), ann);
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Bob"}));
    // A record already listed is not listed twice.
    records.insertObject(ann, 1);
    EXPECT_EQ(recordArray->count(), 3);
    expectCountsRight();
}

// Ann is out of the list when Work 2 is removed. When she is put back, her dangling category is
// replaced by the first one, Work, and she is counted there.
TEST_F(RecordList, ARecordPutBackAfterItsCategoryWentJoinsTheFirstCategory)
{
    const DictionaryRef ann = addRecord(work2, {{"firstName", "Ann"}});
    const qsizetype index = records.removeObject(ann);
    categories.setSelectedObjects({work2});
    ASSERT_TRUE(categories.remove());
    records.insertObject(ann, index);
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), work);
    expectCountsRight();
}

TEST_F(RecordList, DuplicatesAreCountedWhenTheyJoinTheList)
{
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    addRecord(work, {{"firstName", "Bob"}});
    records.setSelectedObjects({ann});
    // The clock moves forward, so the copy's creation date differs from Ann's.
    clock.advance(60'000);

    // The duplicate takes the selected record's fields and category but gets a new creation date
    // and no usageCount. It is counted in Work at once, before it joins the list.
    const DictionaryRef copy = records.duplicateSelection();
    EXPECT_EQ(copy->objectForKey("firstName"), Value("Ann"));
    EXPECT_EQ(copy->objectForKey("categoryPtr").dictionary(), work);
    EXPECT_EQ(copy->objectForKey("creationDate").toDateTime(), clock.currentDateTime());
    EXPECT_FALSE(copy->containsKey("usageCount"));
    EXPECT_EQ(usage(work), 2);

    // The copy is placed right after the selected Ann and becomes the selection.
    ASSERT_TRUE(records.addObjectAfterSelection(copy));
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Ann", "Ann", "Bob"}));
    EXPECT_EQ(records.firstSelectedObject(), copy);
    expectCountsRight();
    // Undo and redo of the duplication.
    records.removeObject(copy);
    expectCountsRight();
    records.setSelectedObjects({ann});
    records.addObjectAfterSelection(copy);
    expectCountsRight();

    records.setSelectionIndexes({});
    // With nothing selected, there is nothing to duplicate, and nowhere to put a copy after.
    EXPECT_EQ(records.duplicateSelection(), nullptr);
    EXPECT_FALSE(records.addObjectAfterSelection(records.duplicateRecord(ann)));
    expectCountsRight();
}

TEST_F(RecordList, MovingARecordBetweenCategories)
{
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    // Assigning the category a record already has returns false and leaves the count alone.
    EXPECT_FALSE(records.assignCategory(work, ann));
    EXPECT_EQ(usage(work), 1);

    EXPECT_TRUE(records.assignCategory(work2, ann));
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), work2);
    expectCountsRight();
    // None: the category of a new record, here the selected record's own.
    categories.setSelectedObjects({home});
    records.setSelectedObjects({ann});
    // A null category means the category a new record would get: here the selected record's own,
    // Work 2, so Ann stays where she is.
    EXPECT_TRUE(records.assignCategory(nullptr, ann));
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), work2);
    records.setSelectionIndexes({});
    // With no record selected and Home the selected category, the null category falls back to the
    // last category, Home.
    EXPECT_TRUE(records.assignCategory(nullptr, ann));
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), home);
    expectCountsRight();

    // From the record view's category pop-up and its binding.
    records.setSelectedObjects({ann});
    EXPECT_TRUE(records.setCurrentObjectAccordingToCategory(work));
    // The pop-up path rejects a null category, and it and the key path do nothing without a
    // selection.
    EXPECT_FALSE(records.setCurrentObjectAccordingToCategory(nullptr));
    EXPECT_TRUE(records.setValueForKeyPath(Value(home), "selection.categoryPtr"));
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), home);
    expectCountsRight();
    records.setSelectionIndexes({});
    EXPECT_FALSE(records.setCurrentObjectAccordingToCategory(work));
    EXPECT_FALSE(records.setValueForKeyPath(Value(work), "selection.categoryPtr"));
    expectCountsRight();

    // Uncounting leaves the link; a category outside the list is not touched.
    EXPECT_TRUE(records.removeRecordFromCategory(ann));
    EXPECT_EQ(usage(home), 0);
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), home);
    const DictionaryRef stray = records.duplicateRecord(ann);
    // The stray record's category belongs to a separate controller, so it is not in this list and
    // removal from it returns false.
    stray->setObject(Value(QvColoredCategoryArrayController().newObject()), "categoryPtr");
    EXPECT_FALSE(records.removeRecordFromCategory(stray));
}

TEST_F(RecordList, ManyRecordsMoveAtOnceAsOneByOneAndTheSelectionsCategoryIsToldOnce)
{
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
    const DictionaryRef bob = addRecord(work, {{"firstName", "Bob"}});
    const DictionaryRef cid = addRecord(home, {{"firstName", "Cid"}});
    QSignalSpy told(&records, &Observable::valueChangedForKeyPath);
    // Counts the signals since the last call whose key path is "selection.categoryPtr", then
    // clears the spy.
    const auto toldCategory = [&told] {
        int n = 0;
        for (const QList<QVariant>& signal : told)
            n += signal.at(0).toString() == "selection.categoryPtr";
        told.clear();
        return n;
    };
    records.setSelectedObjects({bob});
    categories.setSelectionIndexes({});
    told.clear();
    // Bob twice, Cid into its own category (no move), Ann into the new-record category (the last one).
    EXPECT_EQ(records.assignCategories({{home, bob}, {work2, bob}, {home, cid}, {nullptr, ann}}), 3);
    EXPECT_EQ(ann->objectForKey("categoryPtr").dictionary(), home);
    EXPECT_EQ(bob->objectForKey("categoryPtr").dictionary(), work2);
    expectCountsRight();
    // Bob, the selected record, moved twice, yet the selection's category is announced only once.
    EXPECT_EQ(toldCategory(), 1);
    // Ann and Cid each move to Work, but Bob does not, so nothing is announced.
    EXPECT_EQ(records.assignCategories({{work, ann}, {work, cid}}), 2);
    expectCountsRight();
    EXPECT_EQ(toldCategory(), 0) << "the selected record did not move";
}

// Records added directly to the array, as an import does, must be appended to the shown list
// without a model reset. They must end up where a full rearrange would put them.
TEST_F(RecordList, RecordsAppendedBehindItsBackJoinTheListsEndWhereArrangingItAllPutsThem)
{
    addRecord(work, {{"firstName", "Ann"}});
    addRecord(home, {{"firstName", "Joanna"}});
    addRecord(work, {{"firstName", "Bob"}});
    const struct {
        QString category;
        QString search;
        bool selectLast;
    } cases[] = {
        {"", "", true}, {"Work", "", true}, {"", "ann", true}, {"work", "ANN", false}, {"Home", "", false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE((c.category + "/" + c.search).toStdString());
        arrange(c.category, c.search);
        // Either the last shown row is selected or nothing is; the empty case checks that the
        // first row then gets selected.
        records.setSelectionIndex(c.selectLast ? records.arrangedCount() - 1 : -1);
        const std::vector<DictionaryRef> selected = records.selectedObjects();
        RecordTableModel table(&records);
        // The tester fails at once if the model's signals ever disagree with its row counts.
        QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);
        // Example, first round (no filters): 3 rows before, so one rowsInserted starting at row 3
        // should follow.
        const qsizetype before = records.arrangedCount();

        // As an import appends them: made by the list, put into the array directly.
        ++round;
        // The round number is added to each name, so records appended in earlier rounds stay
        // distinguishable.
        const std::pair<const char*, DictionaryRef> appended[] = {
            {"Hanna", work}, {"Dan", home}, {"Zed", work}, {"Annie", work2}};
        for (const auto& [name, category] : appended) {
            const DictionaryRef record = records.newObject();
            // newObject has already counted the record in Home, the last category, so
            // assignCategory moves the count to the wanted category.
            records.assignCategory(category, record);
            record->setObject(Value(QStringLiteral("%1%2").arg(name).arg(round)), "firstName");
            // Added straight to the array, so the controller has not arranged these yet.
            recordArray->addObject(Value(record));
        }
        EXPECT_EQ(records.unarrangedObjects().size(), 4u);
        // Only the appended records that pass the current filters are added, as one block at the
        // end.
        records.arrangeAppendedObjects();
        EXPECT_TRUE(records.unarrangedObjects().empty());
        const QStringList shown = arrangedFirstNames();
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(table.rowCount(), records.arrangedCount());
        if (records.arrangedCount() > before) {
            ASSERT_EQ(inserted.size(), 1);
            EXPECT_EQ(inserted.at(0).at(1).toInt(), before);
        }
        // A selection made before the append is kept. If nothing was selected and rows exist, the
        // first row becomes the selection.
        EXPECT_EQ(records.selectedObjects(), selected.empty() && records.arrangedCount() > 0
                                                  ? std::vector<DictionaryRef>{records.arrangedObjectAt(0)}
                                                  : selected);
        // A full rearrange must give the same order, which shows that appended rows land where
        // arranging everything would put them.
        records.rearrangeObjects();
        EXPECT_EQ(arrangedFirstNames(), shown);
    }
    expectCountsRight();
}

TEST_F(RecordList, ArrangingAgainAfterAnAppendAddsRowsOnlyWhenTheShownListIsKept)
{
    const struct {
        const char* name;
        bool editAnnOut;       // moved to Home while Work is shown: an edit does not rearrange
        bool appendHidden;     // the appended record is outside the filter
        QStringList shown;
        bool reset;
    } cases[] = {
        {"new rows join the end", false, false, {"Ann", "Bob", "Hanna"}, false},
        {"nothing new is shown", false, true, {"Ann", "Bob"}, false},
        {"an edited record leaves", true, false, {"Bob", "Hanna"}, true},
        {"an edited record leaves, nothing new", true, true, {"Bob"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed through the controller so the category counts drop with each record; emptying
        // the array directly would leave them counted.
        while (recordArray->count() > 0)
            records.removeObject(recordArray->objectAtIndex(0).dictionary());
        const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}});
        const DictionaryRef bob = addRecord(work, {{"firstName", "Bob"}});
        arrange("Work", "");
        RecordTableModel table(&records);
        QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
        records.setSelectedObjects({ann});
        if (c.editAnnOut)
            records.setCurrentObjectAccordingToCategory(home);
        ASSERT_EQ(arrangedFirstNames(), (QStringList{"Ann", "Bob"}));
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);

        const DictionaryRef hanna = records.newObject();
        records.assignCategory(c.appendHidden ? home : work, hanna);
        hanna->setObject(Value(QStringLiteral("Hanna")), "firstName");
        recordArray->addObject(Value(hanna));
        // If every shown row still passes the filters, only the new matching rows are appended
        // (one rowsInserted). If any shown row now fails, the whole list is re-filtered with a
        // model reset.
        records.rearrangeObjectsKeepingShownRows();

        EXPECT_EQ(arrangedFirstNames(), c.shown);
        EXPECT_EQ(table.rowCount(), c.shown.size());
        EXPECT_EQ(resets.size(), c.reset ? 1 : 0);
        // A row is inserted only without a reset and when Hanna is shown, that is, more than Ann
        // and Bob.
        EXPECT_EQ(inserted.size(), !c.reset && c.shown.size() > 2 ? 1 : 0);
        // Ann stays selected while shown; otherwise the first row takes over.
        EXPECT_EQ(records.selectedObjects(), std::vector<DictionaryRef>{c.editAnnOut ? bob : ann});
        records.rearrangeObjects();
        EXPECT_EQ(arrangedFirstNames(), c.shown) << "as arranging it all again";
    }
    expectCountsRight();
}

// adjustFromOldRelease strips the category color keys from records of an older layout. It gives a
// record without cat_uniqueID the value 0 and keeps any existing value.
TEST_F(RecordList, MigratedRecordsAreCleaned)
{
    const ArrayRef old = Array::create({
        Value(Dictionary::create({{"firstName", Value("A")},
                                  {"cat_backColor", Value(Dictionary::create())},
                                  {"cat_textColor", Value(Dictionary::create())}})),
        Value(Dictionary::create({{"firstName", Value("B")}, {"cat_uniqueID", Value::int64(5)}})),
    });
    records.adjustFromOldRelease(old);
    const DictionaryRef a = old->objectAtIndex(0).dictionary(), b = old->objectAtIndex(1).dictionary();
    // The color dictionaries are gone and cat_uniqueID is added after the existing keys.
    EXPECT_EQ(a->allKeys(), QStringList({"firstName", "cat_uniqueID"}));
    EXPECT_EQ(a->objectForKey("cat_uniqueID"), Value::int32(0));
    EXPECT_EQ(b->objectForKey("cat_uniqueID"), Value::int64(5));
}

TEST_F(RecordList, SelectionIndexesAreChecked)
{
    addRecord(work, {{"firstName", "Ann"}});
    addRecord(work, {{"firstName", "Bob"}});
    // With two rows, index 2 and negative indexes are out of range and rejected.
    EXPECT_FALSE(records.setSelectionIndex(2));
    EXPECT_FALSE(records.setSelectionIndex(-5));
    EXPECT_TRUE(records.setSelectionIndex(1));
    // A list holding any bad index is rejected as a whole. Afterwards the selection index reads
    // -1, not the earlier 1.
    EXPECT_FALSE(records.setSelectionIndexes({7, -1}));
    EXPECT_EQ(records.selectionIndex(), -1);
    // Without a selection, writes through "selection." fail and reads give null.
    EXPECT_FALSE(records.setValueForKeyPath(Value("x"), "selection.firstName"));
    EXPECT_TRUE(records.valueForKeyPath("selection.firstName").isNull());
    EXPECT_EQ(records.arrangedObjectAt(2), nullptr);
    EXPECT_EQ(arrangedFirstNames(), QStringList({"Ann", "Bob"}));

    // Several selected records show their value only when they agree on it.
    records.setSelectionIndexes({0, 1});
    // Ann and Bob differ in firstName, so the selection shows null; both have the default "Last
    // Name", so that value is shown.
    EXPECT_TRUE(records.valueForKeyPath("selection.firstName").isNull());
    EXPECT_EQ(records.valueForKeyPath("selection.lastName"), Value("Last Name"));
    EXPECT_EQ(records.valueForKeyPath("arrangedObjects.firstName").array()->count(), 2);
}

// The name column joins first and last name with one space when both keys exist, even if the last
// name is empty ("Ann "). An empty first name is left out ("Lee"). isCompany 1 shows the company
// instead, but only when a company is present.
TEST_F(RecordList, NameColumnText)
{
    const struct {
        std::initializer_list<Dictionary::Entry> record;
        QString name;
    } cases[] = {
        {{{"firstName", Value("First Name")}, {"lastName", Value("Last Name")}}, "First Name Last Name"},
        {{{"firstName", Value("Ann")}}, "Ann"},
        {{{"firstName", Value("Ann")}, {"lastName", Value(QString())}}, "Ann "},
        {{{"lastName", Value("Lee")}}, "Lee"},
        {{{"firstName", Value("")}, {"lastName", Value("Lee")}}, "Lee"},
        {{{"firstName", Value("Ann")}, {"company", Value("Acme")}, {"isCompany", Value::int32(1)}}, "Acme"},
        {{{"firstName", Value("Ann")}, {"company", Value("Acme")}, {"isCompany", Value::int32(0)}}, "Ann"},
        {{{"firstName", Value("Ann")}, {"isCompany", Value::int32(1)}}, "Ann"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordTableModel::nameText(*Dictionary::create(c.record)), c.name) << c.name.toStdString();
}

TEST_F(RecordList, TableShowsTheArrangement)
{
    // The model is created before any record exists, so every row it shows must arrive through its
    // signals.
    RecordTableModel table(&records);
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    QSignalSpy edits(&table, &QAbstractItemModel::dataChanged);
    const DictionaryRef ann = addRecord(work, {{"firstName", "Ann"}, {"lastName", "Lee"}});
    addRecord(home, {{"firstName", "Bob"}});
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.data(table.index(0, 0)), QVariant("Ann Lee"));
    EXPECT_EQ(table.data(table.index(0, 1)), QVariant("Work"));
    // The category cell uses the category's badge colors as its background and text roles.
    EXPECT_EQ(table.data(table.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor::fromRgbF(0.75, 0.75, 0.75));
    EXPECT_EQ(table.data(table.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(table.data(table.index(1, 1), RecordTableModel::ColumnIdentifierRole), QVariant("category"));
    EXPECT_EQ(table.recordAt(0), ann);

    arrange("home", QString());
    // Changing the filter re-filters the whole list, which reaches the table as a model reset.
    EXPECT_FALSE(resets.isEmpty());
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.data(table.index(0, 0)), QVariant("Bob Last Name"));

    edits.clear();
    // An edit through the selection updates the shown row with a single dataChanged rather than a
    // reset.
    records.setValueForKeyPath(Value("Robert"), "selection.firstName");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(table.data(table.index(0, 0)), QVariant("Robert Last Name"));

    // A record without a category leaves its badge cell empty.
    recordArray->addObject(Value(Dictionary::create({{"firstName", Value("Cid")}})));
    arrange(QString(), QString());
    EXPECT_FALSE(table.data(table.index(2, 1)).isValid());
    EXPECT_EQ(table.data(table.index(2, 0)), QVariant("Cid"));
}
