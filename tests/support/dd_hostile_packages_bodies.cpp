// Shapes whose cost lay in the passes over one long METHOD body: every match of an expression
// over it (case labels, switch heads, sends) and every entry a pass keeps per match, against a
// body of as many characters that holds nothing to match.

#include "dd_hostile_packages.h"

namespace {

constexpr quint32 kVariableId = 16384;
constexpr quint32 kMethodId = 300000;

// One METHOD that reads a four-byte variable into a local and switches on it, followed by the
// statements; the variable stands beside it, so that the local's switch is analysed.
DdFixturePackage methodOfBody(const QByteArray& statements)
{
    DdFixtureVariable word;
    word.name = "status_word";
    word.id = kVariableId;
    word.typeValue = ddFixtureTypeValue(130, 4);
    DdFixtureMethod method;
    method.name = "long_method";
    method.id = kMethodId;
    method.body = ddFixtureMethodSourceText("v = _ivar_value(" + QByteArray::number(kVariableId)
                                            + ");\nswitch (v) { case 1: ACKNOWLEDGE(\"one\"); break; case 2: break; }\n"
                                            + statements)
                  + QByteArray(1, '\0');
    DdFixtureFile file;
    file.objects.append(ddFixtureVariableObject(word));
    file.objects.append(ddFixtureMethodObject(method));
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

DdFixturePackage caseLabels(int n)
{
    return methodOfBody(QByteArray("case 1:").repeated(n));
}

DdFixturePackage bracePairs(int n)
{
    return methodOfBody(QByteArray("{}").repeated(n));
}

DdFixturePackage switchHeads(int n)
{
    QByteArray statements;
    for (int i = 0; i < n; ++i)
        statements += "switch(a" + QByteArray::number(i) + "){}";
    return methodOfBody(statements);
}

DdFixturePackage sends(int n)
{
    return methodOfBody(QByteArray("send(1);").repeated(n));
}

}  // namespace

QList<DdHostileShape> ddHostileMethodBodyShapes()
{
    // A case label or a switch head costs more work than the bytes it takes allow, so that bodies
    // dense with them are refused from a MB or two on; braces and sends cost no more than their bytes.
    return {
        {QStringLiteral("method_body_of_case_labels"), caseLabels, 1 << 19, 4096, false, QString(), 1 << 21},
        {QStringLiteral("method_body_of_brace_pairs"), bracePairs, 1 << 22, 4096, false, QString()},
        {QStringLiteral("method_body_of_switch_heads"), switchHeads, 1 << 16, 4096, false, QString(), 1 << 18},
        {QStringLiteral("method_body_of_sends"), sends, 1 << 20, 4096, false, QString()},
    };
}
