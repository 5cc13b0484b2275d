/*
 * Tests of Binding, which ties a widget property to a key path on an Observable controller, here a
 * Defaults store. A binding is made either by Binding::bind or by a declaration placed on the
 * widget under kDeclarationProperty and parsed by bindTree. A controller change updates the
 * widget, and a widget edit is written back through the optional ValueTransformer's reverse
 * transformation. Transformers are looked up by name in a registry that ValueTransformer keeps.
 * Before each test the fixture registers fallback defaults and the "doubled" transformer. The
 * controllers map gives the controller name used in declarations.
 */
#include "platform/Binding.h"
#include "platform/Defaults.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Shows twice the value; only an even number has a sound way back.
class Doubling : public ValueTransformer {
public:
    // Allows reversal, so edits are offered back. reverseTransformedValue still refuses odd
    // numbers by returning a null Value.
    bool allowsReverseTransformation() const override { return true; }
    Value transformedValue(const Value& v) const override
    {
        return v.isNull() ? Value() : Value::int64(v.longLongValue() * 2);
    }
    Value reverseTransformedValue(const Value& v) const override
    {
        // 30 gives 15. 31 gives a null Value, which the binding treats as "write nothing" (see
        // EditWithoutSoundReverseWritesNothing).
        return v.longLongValue() % 2 == 0 ? Value::int64(v.longLongValue() / 2) : Value();
    }
};

// Does not override allowsReverseTransformation; the tests below expect a binding through it never
// to write back.
class Negating : public ValueTransformer {
public:
    Value transformedValue(const Value& v) const override { return Value::boolean(!v.boolValue()); }
};

class BindingTest : public ::testing::Test {
protected:
    // Registered defaults are fallbacks only, so hasUserValueForKey stays false until a binding or
    // setObject writes a key.
    void SetUp() override
    {
        defaults.registerDefaults(Dictionary::create({{"size", Value::int32(6)},
                                                      {"name", Value("Lucida Grande")},
                                                      {"locked", Value::boolean(false)}}));
        ValueTransformer::setValueTransformer(std::make_shared<Doubling>(), "doubled");
    }

    // Declared before defaults so it is built first: the defaults file lives in this folder.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    QHash<QString, Observable*> controllers{{QStringLiteral("defaults"), &defaults}};
};

TEST_F(BindingTest, NamedTransformerMovesValuesBothWays)
{
    QSpinBox spin;
    spin.setRange(-100, 100);
    // The declaration reads "property: controller.keyPath | transformerName".
    spin.setProperty(Binding::kDeclarationProperty, "value: defaults.values.size | doubled");
    ASSERT_TRUE(Binding::bindTree(&spin, controllers));
    // The default size 6, doubled.
    EXPECT_EQ(spin.value(), 12);

    defaults.setObject(Value::int32(10), "size");
    EXPECT_EQ(spin.value(), 20);

    spin.setValue(30);
    // 30 reverse-transforms to 15, stored with the Int64 kind that Doubling returns.
    EXPECT_EQ(defaults.objectForKey("size").kind(), Value::Kind::Int64);
    EXPECT_EQ(defaults.integerForKey("size"), 15);
    EXPECT_EQ(spin.value(), 30);
}

TEST_F(BindingTest, EditWithoutSoundReverseWritesNothing)
{
    QSpinBox spin;
    spin.setRange(-100, 100);
    ASSERT_TRUE(Binding::bind(&spin, "value", &defaults, "values.size",
                              ValueTransformer::valueTransformerForName("doubled")));
    // Nothing doubles to 31, so nothing is stored, and the spin box shows the stored 6 doubled
    // again.
    spin.setValue(31); // odd: no value doubles to it
    EXPECT_FALSE(defaults.hasUserValueForKey("size"));
    EXPECT_EQ(defaults.integerForKey("size"), 6);
    EXPECT_EQ(spin.value(), 12); // shows the value again

    QCheckBox box;
    ASSERT_TRUE(Binding::bind(&box, "checked", &defaults, "values.locked", std::make_shared<Negating>()));
    // locked defaults to false, and Negating shows true.
    EXPECT_TRUE(box.isChecked());
    box.click(); // a transformer without a reverse never writes
    EXPECT_FALSE(defaults.hasUserValueForKey("locked"));
    EXPECT_TRUE(box.isChecked());
}

TEST_F(BindingTest, PlainBindingsFollowTypingAndClicks)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* box = new QCheckBox(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(field);
    window.layout()->addWidget(box);
    field->setProperty(Binding::kDeclarationProperty, "text: defaults.values.name");
    // Several bindings on one widget are separated by ';', with whitespace allowed. enabled
    // follows the integer size, and 0 disables.
    box->setProperty(Binding::kDeclarationProperty, "checked: defaults.values.locked;\n enabled: defaults.values.size");
    ASSERT_TRUE(Binding::bindTree(&window, controllers));
    EXPECT_EQ(field->text(), "Lucida Grande");
    EXPECT_FALSE(box->isChecked());

    field->clear();
    // Each keystroke writes back, so the stored string follows the typing.
    QTest::keyClicks(field, "Courier");
    EXPECT_EQ(defaults.stringForKey("name"), "Courier");
    EXPECT_EQ(field->text(), "Courier");

    box->click();
    // The checkbox writes a Bool value, not a number.
    EXPECT_EQ(defaults.objectForKey("locked").kind(), Value::Kind::Bool);
    EXPECT_TRUE(defaults.boolForKey("locked"));

    defaults.setObject(Value::int32(0), "size");
    EXPECT_FALSE(box->isEnabled());
}

// Where the widget reads '&' as an access-key mark (a label with a buddy, a button, a group box
// title), the bound string is shown with each '&' doubled. A plain label and a line edit show it
// as written. Labels are set to plain text, so markup is not rendered.
TEST_F(BindingTest, AStringIsShownAsWrittenWhereTheControlWouldReadMarksInIt)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* caption = new QLabel(&window);
    caption->setBuddy(field);
    auto* plain = new QLabel(&window);
    auto* button = new QPushButton(&window);
    auto* group = new QGroupBox(&window);
    const struct {
        QObject* target;
        const char* property;
        std::function<QString()> read;
        const char* shown; // for "Tel & <b>Fax</b>"
    } cases[] = {
        {caption, "text", [caption] { return caption->text(); }, "Tel && <b>Fax</b>"},
        {plain, "text", [plain] { return plain->text(); }, "Tel & <b>Fax</b>"},
        {button, "text", [button] { return button->text(); }, "Tel && <b>Fax</b>"},
        {group, "title", [group] { return group->title(); }, "Tel && <b>Fax</b>"},
        {field, "text", [field] { return field->text(); }, "Tel & <b>Fax</b>"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(Binding::bind(c.target, c.property, &defaults, "values.name"));
    defaults.setObject(Value("Tel & <b>Fax</b>"), "name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target->metaObject()->className());
        EXPECT_EQ(c.read(), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(caption->textFormat(), Qt::PlainText) << "markup in a bound value is text";
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);

    // Typing appends to the shown text; the store gets it undoubled, and the caption shows it
    // doubled again.
    QTest::keyClicks(field, " & Co");
    EXPECT_EQ(defaults.stringForKey("name"), "Tel & <b>Fax</b> & Co") << "what is typed is stored as typed";
    EXPECT_EQ(caption->text(), "Tel && <b>Fax</b> && Co");
}

// An integer out of int range shows as the nearest end, not truncated. 4294967306 is 2^32 + 10,
// whose low 32 bits would show 10; it shows INT_MAX instead. The spin box's range is all of int,
// so the widget does no clamping of its own.
TEST_F(BindingTest, AnIntegerBeyondTheControlShowsSaturatedAndStaysStored)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const struct {
        Value stored;
        int shown;
    } cases[] = {{Value::int64(4294967306), most},    {Value::int64(-4294967306), least},
                 {Value::uint64(~0ull), most},        {Value("12345678901234567890"), most},
                 {Value::int64(45), 45},              {Value::real(1e300), most}};
    QSpinBox spin;
    spin.setRange(least, most);
    ASSERT_TRUE(Binding::bind(&spin, "value", &defaults, "values.size"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        defaults.setObject(c.stored, "size");
        EXPECT_EQ(spin.value(), c.shown) << "not the low 32 bits";
        EXPECT_EQ(defaults.objectForKey("size"), c.stored) << "showing writes nothing back";
    }
}

TEST_F(BindingTest, ClassNamesFindTransformersToo)
{
    // Registers a class under a name. The first lookup makes an instance and registers it, so
    // later lookups give the same pointer.
    ValueTransformer::registerValueTransformerClass<Negating>("TestNegating");
    const ValueTransformerRef first = ValueTransformer::valueTransformerForName("TestNegating");
    ASSERT_TRUE(first);
    EXPECT_EQ(ValueTransformer::valueTransformerForName("TestNegating"), first); // made once, then registered
    EXPECT_FALSE(ValueTransformer::valueTransformerForName("NoSuchTransformer"));

    // Registering a name again replaces the instance; a binding keeps the one it has.
    QCheckBox box;
    // The binding holds its own reference to the transformer, so later changes to the registry do
    // not reach it.
    Binding* binding = Binding::bind(&box, "checked", &defaults, "values.locked", first);
    ValueTransformer::setValueTransformer(std::make_shared<Doubling>(), "TestNegating");
    EXPECT_NE(ValueTransformer::valueTransformerForName("TestNegating"), first);
    EXPECT_EQ(binding->transformer(), first);
    // Registering null removes the name.
    ValueTransformer::setValueTransformer(nullptr, "TestNegating");
    EXPECT_FALSE(ValueTransformer::valueTransformerNames().contains("TestNegating"));
}

// The bad widget carries six broken declarations: a missing colon, an unknown controller, an
// unknown transformer, a property that is not writable, a path with no key, and a pipe with no
// name. bindTree returns false, reports them, and still binds the good widget.
TEST_F(BindingTest, BadDeclarationsAreReportedAndTheRestBound)
{
    QWidget window;
    auto* good = new QLineEdit(&window);
    auto* bad = new QLineEdit(&window);
    bad->setObjectName("bad");
    good->setProperty(Binding::kDeclarationProperty, "text: defaults.values.name");
    bad->setProperty(Binding::kDeclarationProperty,
                     "text defaults.values.name; text: nowhere.values.name; text: defaults.values.name | nope;"
                     "colour: defaults.values.name; text: defaults; text: defaults.values.name |");
    QString errors;
    EXPECT_FALSE(Binding::bindTree(&window, controllers, &errors));
    EXPECT_EQ(good->text(), "Lucida Grande");
    EXPECT_TRUE(bad->text().isEmpty());
    EXPECT_EQ(errors.count(u'\n'), 5) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no controller named nowhere"));
    EXPECT_TRUE(errors.contains("no value transformer named nope"));
    EXPECT_TRUE(errors.contains("no writable property colour"));
}

// Destroys the controller while its binding lives on, so later edits of the field must not reach
// it.
TEST_F(BindingTest, ControllerGoneLeavesTheWidgetAlone)
{
    QLineEdit field;
    {
        Defaults shortLived(dir.filePath(QStringLiteral("other.conf")));
        ASSERT_TRUE(Binding::bind(&field, "text", &shortLived, "values.x"));
    }
    QTest::keyClicks(&field, "still works");
    EXPECT_EQ(field.text(), "still works");
}

// One path affects another when it equals or is a prefix of the other by whole dot-separated
// parts. "values.a" does not affect "values.ab", and "values.a" does not affect "values.b.a".
TEST(ObservableKeyPaths, ChangeReachesOnlyRelatedPaths)
{
    struct Case {
        const char* changed;
        const char* observed;
        bool affects;
    };
    const Case cases[] = {
        {"values.a", "values.a", true},   {"values", "values.a", true},     {"selection.cat", "selection", true},
        {"values.a", "values.ab", false}, {"values.ab", "values.a", false}, {"values.a", "values.b.a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Observable::keyPathAffects(c.changed, c.observed), c.affects) << c.changed << " " << c.observed;
}

} // namespace
