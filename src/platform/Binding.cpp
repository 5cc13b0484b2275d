/*
 * Keeps one writable Qt property of an object and one key path of an Observable in step, both
 * ways. bind checks the target and property, creates a Binding that is a child of the target, and
 * writes the current value at once. The constructor connects the controller's key-path signal and,
 * when the property has a notify signal, that signal to targetChanged. On refresh a value goes
 * controller, transformer, toPropertyValue, shownAsWritten, then the property; on an edit it goes
 * property, fromPropertyValue, reverse transformer, then the controller. m_busy is set around each
 * write so that write's echo is ignored, and bindTree parses declaration strings over an object
 * tree and calls bind for each clause.
 */
#include "platform/Binding.h"

#include "platform/LiteralText.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// A number beyond what an integer property holds shows as the nearest one it can,
// never as its low bits.
int saturatedInt(const Value& value)
{
    constexpr int most = std::numeric_limits<int>::max();
    // An unsigned 64-bit value is checked on its own so it is compared as unsigned, e.g.
    // 5000000000 gives 2147483647.
    if (value.kind() == Value::Kind::UInt64)
        return value.unsignedLongLongValue() > quint64(most) ? most : int(value.unsignedLongLongValue());
    // Every other kind goes through its signed 64-bit value clamped to the int range, e.g.
    // -3000000000 gives -2147483648.
    return int(std::clamp<qint64>(value.longLongValue(), std::numeric_limits<int>::min(), most));
}

// Turns an archived colour into a QColor by its colour-space number. A missing colour component
// reads as 0 and a missing alpha as 1. An unknown space with too few components gives an invalid
// QColor.
QColor qColorFrom(const ArchivedColor& c, int depth = 0)
{
    const std::vector<double>& v = c.components;
    // at(i, otherwise) returns component i, or the given default past the end, so a short list is
    // never read out of range. For example, components {0.2, 0.4} in space 1 give red 0.2, green
    // 0.4, blue 0 and alpha 1.
    const auto at = [&v](std::size_t i, double otherwise = 1.0) { return i < v.size() ? v[i] : otherwise; };
    switch (c.colorSpace) {
    case 1:
    case 2:
        return QColor::fromRgbF(at(0, 0), at(1, 0), at(2, 0), at(3));
    case 3:
    case 4:
        // Spaces 3 and 4 use component 0 as one grey level for all three channels and component 1
        // as alpha.
        return QColor::fromRgbF(at(0, 0), at(0, 0), at(0, 0), at(1));
    case 5:
        // Space 5 reads four ink components, with alpha in the fifth.
        return QColor::fromCmykF(at(0, 0), at(1, 0), at(2, 0), at(3, 0), at(4));
    case 6:
        // A named colour shows as the colour it was archived with; one level is enough.
        return c.fallback && depth == 0 ? qColorFrom(*c.fallback, depth + 1) : QColor();
    default:
        // An unrecognised space is judged by its component count: four or more read as RGBA,
        // exactly two as grey and alpha, anything else as invalid.
        if (v.size() >= 4)
            return QColor::fromRgbF(at(0), at(1), at(2), at(3));
        if (v.size() == 2)
            return QColor::fromRgbF(at(0), at(0), at(0), at(1));
        return QColor();
    }
}

// Encodes an image as PNG bytes in memory, so images and pixmaps can be held as data values; a
// null image gives an empty array without reaching the encoder.
QByteArray pngOf(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The binding is a QObject child of the target, so the target owns it and deletes it along with
// itself. The controller signal is connected for every key path; filtering to this binding's path
// happens in controllerChanged.
Binding::Binding(QObject* target, QMetaProperty property, Observable* controller, const QString& keyPath,
                 ValueTransformerRef transformer)
    : QObject(target), m_target(target), m_property(property), m_controller(controller), m_keyPath(keyPath),
      m_transformer(std::move(transformer))
{
    connect(controller, &Observable::valueChangedForKeyPath, this, &Binding::controllerChanged);
    if (m_property.hasNotifySignal()) {
        // The notify signal is only known at run time as a QMetaMethod, so the slot is looked up
        // the same way and connected by meta method. A property without a notify signal is bound
        // one way only, from controller to property.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("targetChanged()"));
        connect(target, m_property.notifySignal(), this, slot);
    }
}

Binding* Binding::bind(QObject* target, const QByteArray& property, Observable* controller, const QString& keyPath,
                       ValueTransformerRef transformer)
{
    // A null target or controller, an empty key path, an unknown property name or a read-only
    // property all return null before anything is created.
    if (!target || !controller || keyPath.isEmpty())
        return nullptr;
    const int index = target->metaObject()->indexOfProperty(property.constData());
    if (index < 0)
        return nullptr;
    const QMetaProperty meta = target->metaObject()->property(index);
    if (!meta.isWritable())
        return nullptr;
    // This is done before the first refresh, so even the first value shown is plain text.
    if (auto* label = qobject_cast<QLabel*>(target); label && property == "text")
        label->setTextFormat(Qt::PlainText);
    auto* binding = new Binding(target, meta, controller, keyPath, std::move(transformer));
    // The first refresh writes under m_busy, so the notify signal it fires is not sent back to the
    // controller.
    binding->refresh();
    return binding;
}

// Returns quietly once either the target or the controller has been destroyed, because both are
// held by QPointer.
void Binding::refresh()
{
    if (!m_target || !m_controller)
        return;
    Value value = m_controller->valueForKeyPath(m_keyPath);
    if (m_transformer)
        value = m_transformer->transformedValue(value);
    // m_busy is true only for the write, so targetChanged ignores the notify signal this write
    // causes; without it every refresh would write the same value back to the controller.
    m_busy = true;
    m_property.write(m_target, shownAsWritten(toPropertyValue(value, m_property.metaType())));
    m_busy = false;
}

QVariant Binding::shownAsWritten(const QVariant& value) const
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QByteArray name = m_property.name();
    bool marksAccessKeys = false;
    // For text, a label marks access keys only when it has a buddy, and any QAbstractButton always
    // does. For title, only a group box does. Other objects with these property names, and every
    // non-string value, pass through unchanged.
    if (name == "text") {
        // A label without a buddy shows an "&" as it is.
        if (const auto* label = qobject_cast<const QLabel*>(m_target.data()))
            marksAccessKeys = label->buddy() != nullptr;
        else
            marksAccessKeys = qobject_cast<const QAbstractButton*>(m_target.data()) != nullptr;
    } else if (name == "title") {
        marksAccessKeys = qobject_cast<const QGroupBox*>(m_target.data()) != nullptr;
    }
    return marksAccessKeys ? QVariant(LiteralText::forAccessKeys(value.toString())) : value;
}

// Ignores notifications that arrive during this binding's own write to the controller, and any key
// path that keyPathAffects does not tie to the bound path.
void Binding::controllerChanged(const QString& keyPath)
{
    if (!m_busy && Observable::keyPathAffects(keyPath, m_keyPath))
        refresh();
}

// Runs on the property's notify signal. It reads the property, converts it to a Value, reverses it
// through the transformer if there is one, and writes the result to the controller.
void Binding::targetChanged()
{
    if (m_busy || !m_target || !m_controller)
        return;
    Value value = fromPropertyValue(m_property.read(m_target));
    if (m_transformer) {
        // A transformer that does not reverse gives a null Value, so it refuses the edit exactly
        // as a reverse with no answer does.
        value = m_transformer->allowsReverseTransformation() ? m_transformer->reverseTransformedValue(value) : Value();
        if (value.isNull()) {
            // No sound answer: the value stays, and the control shows it again.
            refresh();
            return;
        }
    }
    // m_busy keeps the controller's notification of this very write from refreshing the property
    // in the middle of the edit.
    m_busy = true;
    const bool written = m_controller->setValueForKeyPath(value, m_keyPath);
    m_busy = false;
    // A write the controller refuses shows the controller's value again, so the control does not
    // keep a value the model never took.
    if (!written)
        refresh();
}

// Types handled directly return at once. The narrow and wide integer types, and any type not
// listed, fall to a common tail that converts result to the exact meta type. A failed conversion
// gives a default-constructed QVariant of that type, so the property is still written with its own
// type; for example, a QPoint property given a string that does not convert receives a default
// QPoint.
QVariant Binding::toPropertyValue(const Value& value, QMetaType type)
{
    QVariant result;
    switch (type.id()) {
    case QMetaType::Bool:
        return value.boolValue();
    case QMetaType::Int:
        // Only Int saturates. The narrower types take intValue and are converted to their own type
        // by QVariant::convert below.
        return saturatedInt(value);
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        result = value.intValue();
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        result = value.unsignedIntValue();
        break;
    case QMetaType::Long:
    case QMetaType::LongLong:
        result = value.longLongValue();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        result = value.unsignedLongLongValue();
        break;
    case QMetaType::Double:
        return value.doubleValue();
    case QMetaType::Float:
        return value.floatValue();
    case QMetaType::QString:
        // Only strings and numbers show as text; any other kind gives an empty string.
        return value.isString() || value.isNumber() ? value.stringValue() : QString();
    case QMetaType::QByteArray:
        return value.dataValue();
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDateTime().date();
    case QMetaType::QColor:
        // A value that is not a colour gives an invalid QColor.
        return value.isColor() ? qColorFrom(*value.color()) : QColor();
    case QMetaType::QImage:
        // Images are held as encoded bytes; bytes that do not decode give a null image.
        return QImage::fromData(value.dataValue());
    case QMetaType::QPixmap: {
        QPixmap pixmap;
        pixmap.loadFromData(value.dataValue());
        return pixmap;
    }
    case QMetaType::QStringList: {
        // A value that is not an array gives an empty list; each element is added by its string
        // value.
        QStringList list;
        if (const ArrayRef array = value.array())
            for (const Value& v : *array)
                list.append(v.stringValue());
        return list;
    }
    default:
        result = value.stringValue();
        break;
    }
    // A result already of the target type needs no conversion. A Long property, for example, gets
    // a qlonglong here and converts it to long.
    if (result.metaType() != type && !result.convert(type))
        return QVariant(type);
    return result;
}

// The reverse of toPropertyValue, keyed by the variant's own type. Int and the types narrower than
// it become 32-bit integers. UInt joins the signed 64-bit kind, so values above INT_MAX stay
// positive. The unsigned 64-bit types stay unsigned. An invalid variant gives a null Value.
Value Binding::fromPropertyValue(const QVariant& variant)
{
    switch (variant.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return Value::boolean(variant.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Value::int32(variant.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Value::int64(variant.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Value::uint64(variant.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::real(variant.toDouble());
    case QMetaType::QString:
        return Value::string(variant.toString());
    case QMetaType::QByteArray:
        return Value::data(variant.toByteArray());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        // A QDate reaches the date value through QVariant's conversion to QDateTime.
        return Value::dateFromDateTime(variant.toDateTime());
    case QMetaType::QColor: {
        // The colour is converted to RGB first, so a colour in another model is archived by its
        // red, green, blue and alpha; an invalid colour gives a null value.
        const QColor c = variant.value<QColor>().toRgb();
        return c.isValid() ? Value(ArchivedColor::rgb(c.redF(), c.greenF(), c.blueF(), c.alphaF())) : Value();
    }
    case QMetaType::QImage:
        // Images and pixmaps are both encoded as PNG, so the stored bytes are PNG whatever format
        // they were first read from.
        return Value::data(pngOf(variant.value<QImage>()));
    case QMetaType::QPixmap:
        return Value::data(pngOf(variant.value<QPixmap>().toImage()));
    case QMetaType::QStringList: {
        ArrayRef array = Array::create();
        for (const QString& s : variant.toStringList())
            array->addObject(Value::string(s));
        return Value(array);
    }
    default:
        // Any other type is stored as its string form when Qt can convert it, and as a null value
        // otherwise.
        return variant.canConvert<QString>() ? Value::string(variant.toString()) : Value();
    }
}

// Walks root and all its descendants and reads the declaration property on each one, splitting it
// on semicolons and newlines. Each clause that fails adds a line of the form object name, quoted
// clause, reason, and the loop goes on with the next clause.
bool Binding::bindTree(QObject* root, const QHash<QString, Observable*>& controllers, QString* errorMessage)
{
    if (!root)
        return false;
    QList<QObject*> objects{root};
    objects += root->findChildren<QObject*>();
    QStringList errors;
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression separators(QStringLiteral("[;\\n]"));
    for (QObject* object : objects) {
        const QVariant declaration = object->property(kDeclarationProperty);
        if (!declaration.isValid())
            continue;
        for (const QString& part : declaration.toString().split(separators, Qt::SkipEmptyParts)) {
            const QString clause = part.trimmed();
            // A part made only of spaces becomes empty after trimming, even though split has
            // already dropped the fully empty parts.
            if (clause.isEmpty())
                continue;
            const auto fail = [&](const QString& reason) {
                errors.append(QStringLiteral("%1: \"%2\": %3").arg(object->objectName(), clause, reason));
            };
            // Example: for "value: defaults.values.size | amp", colon is 5 and pipe is 28. That
            // gives property "value", source "defaults.values.size", transformer "amp", and a
            // controller "defaults" with key path "values.size".
            const qsizetype colon = clause.indexOf(u':');
            const qsizetype pipe = clause.indexOf(u'|');
            const QString property = clause.left(colon).trimmed();
            // With no pipe, the source runs to the end of the clause.
            const QString source = clause.mid(colon + 1, pipe < 0 ? -1 : pipe - colon - 1).trimmed();
            const QString transformerName = pipe < 0 ? QString() : clause.mid(pipe + 1).trimmed();
            const qsizetype dot = source.indexOf(u'.');
            // This rejects a clause with no colon or nothing before it, a pipe before the colon, a
            // source with no dot or with its dot first or last, and a pipe with nothing after it.
            if (colon <= 0 || (pipe >= 0 && pipe < colon) || dot <= 0 || dot == source.size() - 1
                || (pipe >= 0 && transformerName.isEmpty())) {
                fail(QStringLiteral("expected <property>: <controller>.<key path> [| <transformer>]"));
                continue;
            }
            // The controller is named by the text before the first dot; the rest, with any further
            // dots, is the key path.
            Observable* controller = controllers.value(source.left(dot));
            if (!controller) {
                fail(QStringLiteral("no controller named %1").arg(source.left(dot)));
                continue;
            }
            ValueTransformerRef transformer;
            if (!transformerName.isEmpty()) {
                transformer = ValueTransformer::valueTransformerForName(transformerName);
                if (!transformer) {
                    fail(QStringLiteral("no value transformer named %1").arg(transformerName));
                    continue;
                }
            }
            // bind also returns null for a property that exists but is read-only, and both cases
            // get this one message.
            if (!bind(object, property.toUtf8(), controller, source.mid(dot + 1), transformer))
                fail(QStringLiteral("no writable property %1").arg(property));
        }
    }
    if (errorMessage)
        *errorMessage = errors.join(u'\n');
    return errors.isEmpty();
}
