/*
 * Doubles the marks Qt reads in menu text and window titles, so user text shows literally.
 */
#include "platform/LiteralText.h"

namespace LiteralText {

QString forAccessKeys(const QString& text)
{
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

QString forWindowTitle(const QString& text)
{
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace LiteralText
