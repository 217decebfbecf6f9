#pragma once

// Shared between the statement parser and the runtime texts of the METHOD interpreter.

#include <QHash>
#include <QList>
#include <QString>

// Resolves ACKNOWLEDGE arguments against one METHOD body. A variable that
// _get_dictionary_string(n, variable, ...) fills anywhere in the body stands for dictionary
// text n; the body's calls are indexed once, on the first argument that needs them, so that a
// body with many acknowledgements is not searched again for each one.
class DdAcknowledgeTextResolver
{
public:
    explicit DdAcknowledgeTextResolver(const QString& body);

    // The text stored at parse time for the trimmed argument of ACKNOWLEDGE(...).
    QString resolve(const QString& argument);

private:
    struct DictionaryCall
    {
        QString number;    // the digits of n as written
        int argumentStart = 0;  // first character after the comma and the blanks that follow it
        int commaAfter = -1;    // the first comma at or after argumentStart
    };

    void buildIndex();
    // The digits of the first call whose second argument is exactly `argument`, followed by
    // blanks and a comma; null when there is none.
    QString dictionaryNumberFor(const QString& argument);

    const QString body;
    bool indexed = false;
    QList<DictionaryCall> calls;
    QHash<QString, int> firstCallByArgument;          // second argument, trailing blanks removed
    QHash<QString, QList<int>> callsByTextBeforeComma; // text up to the next comma, as written
    QHash<QString, QString> resolved;
};
