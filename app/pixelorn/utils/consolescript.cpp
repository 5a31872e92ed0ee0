/*
 * Evaluates text as a QML expression in development builds; an error comes back as an ordinary
 * string, so a caller cannot tell it from a script that returned the same text.
 */
#include "consolescript.h"

#ifdef VARNEL_DEV_BUILD
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#endif

QVariant ConsoleScript::evaluate(QObject *scope, const QString &code) const
{
#ifdef VARNEL_DEV_BUILD
    // Null when the object has no QML context, as with one created in plain C++.
    QQmlContext *context = qmlContext(scope);
    if (!context)
        return QStringLiteral("Error: the console has no scope");
    QQmlExpression expression(context, scope, code);
    const QVariant result = expression.evaluate();
    if (expression.hasError())
        return expression.error().description();
    return result;
#else
    Q_UNUSED(scope)
    Q_UNUSED(code)
    return QStringLiteral("Script evaluation is available only in development builds");
#endif
}
