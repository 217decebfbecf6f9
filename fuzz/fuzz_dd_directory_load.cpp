// Arbitrary bytes as the compiled files and text tables of a whole package, loaded from its
// directory in the load's own order, followed by every lookup of the catalog over what came out.

#include "dd_fuzz_support.h"
#include "dd_synthetic_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// The symbol table of the variety package: names for the pattern readers to look for.
const QByteArray& packageSymbolTable()
{
    static const QByteArray* table = [] {
        for (const auto& [name, content] : ddSyntheticVarietyPackage().files) {
            if (name == QLatin1String("0A01.sym"))
                return new QByteArray(content);
        }
        return new QByteArray();
    }();
    return *table;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool hardLink(const QString& target, const QString& link)
{
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// The package folder, set up once: the symbol table, and the names the input is read under as
// hard links of one file (the load refuses symbolic links, not hard ones), so that each input is
// written once. Empty when it cannot be set up.
QString packageFolder()
{
    static const QString folder = [] {
        const QDir package(fuzzInputFolder());
        const QString input = package.filePath(QStringLiteral("0A01.fm8"));
        if (!writeFile(package.filePath(QStringLiteral("0A01.sym")), packageSymbolTable()) || !writeFile(input, {}))
            return QString();
        for (const char* name : {"0A01.fm6", "0A02.fm8", "symbols.txt"}) {
            if (!hardLink(input, package.filePath(QLatin1String(name))))
                return QString();
        }
        return package.path();
    }();
    return folder;
}

}  // namespace

// A package whose compiled files are the input: 0A01 as .fm8 with its symbol table and a shadowed
// .fm6, 0A02 as .fm8 with embedded symbols only (and as .aot for odd first bytes), the input as
// symbols.txt too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = packageFolder();
    if (size > kMaxFuzzInputBytes || folder.isEmpty())
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QDir package(folder);
    const QString input = package.filePath(QStringLiteral("0A01.fm8"));
    const QString aot = package.filePath(QStringLiteral("0A02.aot"));
    const bool withAot = !bytes.isEmpty() && (quint8(bytes.at(0)) & 1) != 0;
    if (!writeFile(input, bytes))
        return 0;
    if (withAot != QFileInfo::exists(aot)) {
        const bool changed = withAot ? hardLink(input, aot) : QFile::remove(aot);
        if (!changed)
            return 0;
    }

    DdCatalog catalog;
    QString error;
    catalog.loadFromDirectory(package.path(), &error);
    for (const DdObject& object : catalog.objects()) {
        catalog.objectByName(object.name);
        catalog.objectByName(object.name, object.revision);
        catalog.objectById(object.id);
        catalog.shapeByName(object.name);
    }
    for (const DdMenu& menu : catalog.menus()) {
        catalog.menuByName(menu.name);
        catalog.gridCellsForMenu(menu.name);
    }
    for (const DdMethod& method : catalog.methods()) {
        catalog.methodByName(method.name);
        for (int ordinal = -1; ordinal < 4; ++ordinal)
            catalog.dictionaryTextForMethod(method, ordinal);
    }
    for (const DdBlock& block : catalog.blocks())
        catalog.blockByName(block.name);
    for (const DdCollection& collection : catalog.collections())
        catalog.collectionByName(collection.name);
    for (const DdEditDisplay& display : catalog.editDisplays())
        catalog.editDisplayByName(display.name);
    catalog.commandObjects();
    catalog.summaryText();
    return 0;
}
