// Loading one directory: which directory is the device directory (the leaf), which files belong
// to the load and which limits they respect, the order in which the readers see them, which
// compiled files count, the revision of each file, and the merge of duplicate table rows.

#include "dd_catalog.h"
#include "dd_archive_rules.h"
#include "dd_binary_format.h"
#include "dd_file_bytes.h"
#include "dd_package_walk.h"
#include "dd_reader_basics.h"
#include "dd_revision_keys.h"
#include "dd_scan_work.h"
#include "hart_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

using namespace dd_internal;

namespace {

const QChar kUnitSeparator(0x1F);

// The load refuses more supported files than this, a larger file, or a larger total.
constexpr int kMaxInputFiles = 10000;
constexpr qint64 kMaxInputFileSize = 67108864;
constexpr qint64 kMaxInputTotalSize = 536870912;
// The symbol, implementation and shape tables together: their texts stay in the catalog.
constexpr qint64 kMaxTextTableTotalSize = 67108864;
// The bytes of input files a load keeps in memory between its steps.
constexpr qint64 kKeptFileBytes = 67108864;
// Leaves listed by name in the message about several leaves.
constexpr int kListedLeaves = 8;

bool isTextTableName(const QString& fileName)
{
    return fileName.compare(QLatin1String("symbols.txt"), Qt::CaseInsensitive) == 0
        || fileName.compare(QLatin1String("shapes.txt"), Qt::CaseInsensitive) == 0;
}

bool isObjectSuffix(const QString& suffix)
{
    return suffix.compare(QLatin1String("sym"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("fm8"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("fm6"), Qt::CaseInsensitive) == 0;
}

QString tooManyInputFiles()
{
    return QStringLiteral("DD 输入文件数量超过限制（最多 %1 个）").arg(kMaxInputFiles);
}

// symbols.txt, .sym, .imp and .im8: the tables whose rows the catalog keeps as text.
bool isSymbolOrImplementationTable(const QFileInfo& file)
{
    if (file.fileName().compare(QLatin1String("symbols.txt"), Qt::CaseInsensitive) == 0)
        return true;
    for (const char* s : {"sym", "imp", "im8"}) {
        if (file.suffix().compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Those and shapes.txt: the tables whose texts the catalog keeps.
bool isTextTable(const QFileInfo& file)
{
    return isSymbolOrImplementationTable(file)
        || file.fileName().compare(QLatin1String("shapes.txt"), Qt::CaseInsensitive) == 0;
}

bool isDictionaryOrImplementationSuffix(const QString& suffix)
{
    for (const char* s : {"fms", "aot", "imp", "im8"}) {
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString cleanAbsolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool fail(QString* error, const QString& message)
{
    setError(error, message);
    return false;
}

// QString::compare(a, b, Qt::CaseInsensitive), case-folding only from where the two first differ:
// the paths of one load share a long start.
int pathsCompareCaseInsensitive(const QString& a, const QString& b)
{
    const qsizetype common = qMin(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a.at(i) == b.at(i))
        ++i;
    // A surrogate pair is folded whole: its first half is compared again with the second.
    if (i > 0 && a.at(i - 1).isHighSurrogate())
        --i;
    return QStringView(a).mid(i).compare(QStringView(b).mid(i), Qt::CaseInsensitive);
}

bool isLinkOrJunction(const QFileInfo& file)
{
    return file.isSymLink() || file.isJunction();
}

// Working state of one load: the per-file keys that depend on the headers read so far.
class LoadFiles
{
public:
    QString baseKey(const QFileInfo& file) const
    {
        return (file.absolutePath() + QLatin1Char('/') + file.completeBaseName()).toLower();
    }

    QString fileRevision(const QFileInfo& file) const
    {
        const QString fromName = revisionKeyFromFileName(file.fileName());
        if (!fromName.isEmpty())
            return fromName;
        return m_headerRevisions.value(baseKey(file));
    }

    QString revisionScope(const QFileInfo& file) const
    {
        const QString fromName = revisionKeyFromFileName(file.fileName());
        if (!fromName.isEmpty())
            return QLatin1String("revision:") + fromName.toLower();
        return QLatin1String("base:") + baseKey(file);
    }

    void setHeaderRevision(const QFileInfo& file, const QString& revision)
    {
        m_headerRevisions.insert(baseKey(file), revision);
    }

private:
    QHash<QString, QString> m_headerRevisions;
};

// An input file as the steps after the compiled headers see it: its keys made once.
struct InputFile
{
    QFileInfo info;
    QString path;      // absolute
    QString suffix;    // lower case
    QString revision;  // LoadFiles::fileRevision
    QString scope;     // LoadFiles::revisionScope
};

}  // namespace

namespace dd_internal {

// ---------------------------------------------------------------------------------------------
// File classes and paths
// ---------------------------------------------------------------------------------------------

bool isDdRootAnchorFile(const QFileInfo& file)
{
    return file.isFile() && (isTextTableName(file.fileName()) || isObjectSuffix(file.suffix()));
}

bool isSupportedDdFile(const QFileInfo& file)
{
    return file.isFile()
        && (isTextTableName(file.fileName()) || isObjectSuffix(file.suffix())
            || isDictionaryOrImplementationSuffix(file.suffix()));
}

bool isPathInsideDirectory(const QString& directory, const QString& path)
{
    const QString relative = QDir(directory).relativeFilePath(path);
    return QDir::isRelativePath(relative) && relative != QLatin1String("..")
        && !relative.startsWith(QLatin1String("../")) && !relative.startsWith(QLatin1String("..\\"));
}

// ---------------------------------------------------------------------------------------------
// Leaf discovery
// ---------------------------------------------------------------------------------------------

QList<QString> findDdLeafDirectories(const QString& root)
{
    return findDdLeafDirectories(root, nullptr, nullptr);
}

QList<QString> findDdLeafDirectories(const QString& root, bool* tooManyFiles, QString* walkRefusal)
{
    if (tooManyFiles)
        *tooManyFiles = false;
    if (walkRefusal)
        walkRefusal->clear();
    QSet<QString> anchors;
    QSet<QString> textTables;
    QSet<QString> objectDirectories;
    // A load takes every anchor file below its leaf: a tree of more than a load may take is
    // refused as the walk goes, and so is a tree too deep or of too many entries of any kind.
    int anchorFiles = 0;
    const DdPackageWalkEnd end = walkPackageTree(root, false, [&](const QFileInfo& file) {
        if (!file.isReadable() || !isDdRootAnchorFile(file))
            return true;
        if (++anchorFiles > kMaxInputFiles)
            return false;
        const QString directory = QDir::cleanPath(file.absolutePath());
        anchors.insert(directory);
        if (isTextTableName(file.fileName()))
            textTables.insert(directory);
        else
            objectDirectories.insert(directory);
        return true;
    });
    if (end == DdPackageWalkEnd::Stopped) {
        if (tooManyFiles)
            *tooManyFiles = true;
        return {};
    }
    if (end != DdPackageWalkEnd::Finished) {
        if (walkRefusal)
            *walkRefusal = packageWalkRefusal(end, root);
        return {};
    }

    // The anchor folders and the folders above them up to the root, each made once, with the
    // anchors still standing below it (their count, and the sum of their numbers, which names the
    // one anchor when there is one): every change walks the folders above one anchor.
    struct Folder
    {
        qsizetype parent = -1;
        bool anchor = false;
        int anchorsBelow = 0;
        qint64 sumBelow = 0;
    };
    QList<Folder> folders;
    QList<QString> folderPaths;
    QHash<QString, qsizetype> folderOfPath;
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const auto folderOf = [&](const QString& path) {
        const auto known = folderOfPath.constFind(path);
        if (known != folderOfPath.cend())
            return *known;
        QStringList unknown;  // the path and its parents up to the first known folder or the root
        qsizetype parent = -1;
        for (QString current = path;;) {
            unknown.append(current);
            if (current.size() <= top.size())
                break;
            const QString up = QFileInfo(current).path();
            if (up == current)
                break;
            const auto upKnown = folderOfPath.constFind(up);
            if (upKnown != folderOfPath.cend()) {
                parent = *upKnown;
                break;
            }
            current = up;
        }
        for (qsizetype i = unknown.size() - 1; i >= 0; --i) {
            folders.append({parent, false, 0, 0});
            folderPaths.append(unknown.at(i));
            parent = folders.size() - 1;
            folderOfPath.insert(unknown.at(i), parent);
        }
        return parent;
    };
    const auto countBelow = [&folders](qsizetype anchor, int sign) {
        for (qsizetype up = folders.at(anchor).parent; up >= 0; up = folders.at(up).parent) {
            folders[up].anchorsBelow += sign;
            folders[up].sumBelow += sign * anchor;
        }
    };
    const auto remove = [&](qsizetype anchor) {
        folders[anchor].anchor = false;
        countBelow(anchor, -1);
    };
    for (const QString& anchor : std::as_const(anchors))
        folders[folderOf(anchor)].anchor = true;
    for (qsizetype folder = 0; folder < folders.size(); ++folder) {
        if (folders.at(folder).anchor)
            countBelow(folder, 1);
    }

    // A summary directory absorbs the one device directory below it; above several devices it
    // is dropped so that they stay separate leaves.
    QList<QString> tableDirectories(textTables.cbegin(), textTables.cend());
    std::sort(tableDirectories.begin(), tableDirectories.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& table : std::as_const(tableDirectories)) {
        const qsizetype folder = folderOfPath.value(table);
        if (!folders.at(folder).anchor || objectDirectories.contains(table))
            continue;
        if (folders.at(folder).anchorsBelow == 1)
            remove(qsizetype(folders.at(folder).sumBelow));
        else if (folders.at(folder).anchorsBelow > 1)
            remove(folder);
    }

    QList<QString> leaves;
    for (qsizetype folder = 0; folder < folders.size(); ++folder) {
        if (folders.at(folder).anchor)
            leaves.append(folderPaths.at(folder));
    }
    std::sort(leaves.begin(), leaves.end(), [](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return leaves;
}

// ---------------------------------------------------------------------------------------------
// Revision keys of files
// ---------------------------------------------------------------------------------------------

QString revisionKeyFromFileName(const QString& fileName)
{
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.size() != 4)
        return QString();
    for (const QChar c : base) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex)
            return QString();
    }
    return base.left(2) + QLatin1Char('/') + base.right(2);
}

QString revisionKeyFromCompiledHeader(const QString& path)
{
    QByteArray head;
    if (!readDdFileHead(path, 23, &head))
        return QString();
    if (head.size() != 23 || !head.startsWith(QByteArray(kDdMagic, 4)))
        return QString();
    return QStringLiteral("%1/%2").arg(lowerHexDigits(byteAt(head, 21), 2), lowerHexDigits(byteAt(head, 22), 2));
}

// ---------------------------------------------------------------------------------------------
// Duplicate rows
// ---------------------------------------------------------------------------------------------

QString symbolIdentityKey(const DdSymbol& symbol)
{
    return symbol.kind + kUnitSeparator + symbol.name + kUnitSeparator + QString::number(symbol.id);
}

bool deduplicateSymbols(QList<DdSymbol>* symbols, DdLoadBudget* budget)
{
    struct Details
    {
        QString extra;
        QString annotation;
    };
    // symbolIdentityKey, and the identity key, U+001F and the revision as written, as keys that
    // view the symbols' own texts.
    const auto identityOf = [](const DdSymbol& symbol) {
        return DdJoinedKey(kUnitSeparator, {symbol.kind, symbol.name}, 2, symbol.id);
    };
    const auto rowOf = [](const DdSymbol& symbol) {
        return DdJoinedKey(kUnitSeparator, {symbol.kind, symbol.name, symbol.revision}, 2, symbol.id);
    };
    // The keys view the symbols' texts: the list stays as it is until the rows to keep are known.
    const QList<DdSymbol>& original = std::as_const(*symbols);
    DdRevisionOrdinals ordinals;

    QList<bool> scoped(original.size(), false);
    bool anyScoped = false;
    for (qsizetype i = 0; i < original.size(); ++i) {
        scoped[i] = ordinals.of(original.at(i).revision).has_value();
        anyScoped = anyScoped || scoped[i];
    }
    // Every row takes an entry of the table of kept rows; beside rows of a revision, each row also
    // takes an entry of the table of its kind (scoped or not) and is looked up in the other.
    const qint64 entries = qint64(original.size()) * (anyScoped ? 3 : 1);
    if (budget && !budget->work(entries * DdLoadBudget::kUnitsPerIndexEntry, DdLoadBudget::Kind::Probes))
        return false;

    // Scoped rows take the details of their identity's unscoped rows where they have none; an
    // unscoped row of a scoped identity goes. Without rows of both kinds nothing of this applies:
    // a table of unscoped rows alone (symbols.txt by itself) needs none of it.
    const bool anyUnscoped = anyScoped && std::find(scoped.cbegin(), scoped.cend(), false) != scoped.cend();
    QSet<DdJoinedKey> scopedKeys;
    for (qsizetype i = 0; i < original.size() && anyUnscoped; ++i) {
        if (scoped.at(i))
            scopedKeys.insert(identityOf(original.at(i)));
    }

    // The first extra token and annotation among the unscoped rows of each scoped identity, which
    // only scoped rows ask for.
    QHash<DdJoinedKey, Details> unscoped;
    for (qsizetype i = 0; i < original.size() && anyUnscoped; ++i) {
        if (scoped.at(i))
            continue;
        const DdSymbol& symbol = original.at(i);
        const DdJoinedKey identity = identityOf(symbol);
        if (!scopedKeys.contains(identity))
            continue;
        Details& details = unscoped[identity];
        if (details.extra.isEmpty() && !symbol.extra.isEmpty())
            details.extra = symbol.extra;
        if (details.annotation.isEmpty() && !symbol.annotation.isEmpty())
            details.annotation = symbol.annotation;
    }

    // The positions of the rows kept, in order, and the details of those that change.
    QList<qsizetype> keptPositions;
    keptPositions.reserve(original.size());
    QHash<qsizetype, Details> changed;  // by position among the kept rows
    DdKeptRowsByKey positions(original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        const DdSymbol& row = original.at(i);
        if (!scoped.at(i) && !scopedKeys.isEmpty() && scopedKeys.contains(identityOf(row)))
            continue;
        Details details {row.extra, row.annotation};
        if (scoped.at(i) && !unscoped.isEmpty() && (details.extra.isEmpty() || details.annotation.isEmpty())) {
            const auto known = unscoped.constFind(identityOf(row));
            if (known != unscoped.cend()) {
                if (details.extra.isEmpty())
                    details.extra = known->extra;
                if (details.annotation.isEmpty())
                    details.annotation = known->annotation;
            }
        }
        const DdJoinedKey key = rowOf(row);
        const qsizetype known = positions.findOrAdd(key.hash(), [&](qsizetype kept) {
            return rowOf(original.at(keptPositions.at(kept))) == key;
        });
        if (known < 0) {
            if (details.extra != row.extra || details.annotation != row.annotation)
                changed.insert(keptPositions.size(), details);
            keptPositions.append(i);
            continue;
        }
        const DdSymbol& firstRow = original.at(keptPositions.at(known));
        auto first = changed.find(known);
        const Details before = first != changed.end() ? *first : Details {firstRow.extra, firstRow.annotation};
        Details after = before;
        if (after.extra.isEmpty() && !details.extra.isEmpty())
            after.extra = details.extra;
        if (after.annotation.isEmpty() && !details.annotation.isEmpty())
            after.annotation = details.annotation;
        if (after.extra != before.extra || after.annotation != before.annotation)
            changed.insert(known, after);
    }
    unscoped.clear();
    positions = DdKeptRowsByKey(0);
    scopedKeys.clear();
    scoped.clear();

    // The rows kept move up in place, so that the list is not held twice. A list that keeps every
    // row stays as it is: the room it grew beyond its rows was never written, and copying the rows
    // into a list of their size would only touch as much memory again.
    if (keptPositions.size() == original.size() && changed.isEmpty())
        return true;
    for (qsizetype kept = 0; kept < keptPositions.size(); ++kept) {
        const qsizetype from = keptPositions.at(kept);
        if (from != kept)
            (*symbols)[kept] = std::move((*symbols)[from]);
        const auto details = changed.constFind(kept);
        if (details != changed.cend()) {
            (*symbols)[kept].extra = details->extra;
            (*symbols)[kept].annotation = details->annotation;
        }
    }
    symbols->resize(keptPositions.size());
    symbols->squeeze();
    return true;
}

void deduplicateImplementations(QList<DdImplementation>* implementations)
{
    const auto suffixIs = [](const QString& fileName, const char* suffix) {
        return QFileInfo(fileName).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
    };

    QList<DdImplementation> kept;
    kept.reserve(implementations->size());
    QHash<QString, int> positions;
    for (const DdImplementation& row : std::as_const(*implementations)) {
        const QString key = row.name + kUnitSeparator + QString::number(row.column1) + kUnitSeparator
            + QString::number(row.column2) + kUnitSeparator + QString::number(row.column3)
            + kUnitSeparator + QString::number(row.column4) + kUnitSeparator
            + QString::number(row.column5) + kUnitSeparator + QString::number(row.column6)
            + kUnitSeparator + row.text;
        const auto known = positions.constFind(key);
        if (known == positions.cend()) {
            positions.insert(key, int(kept.size()));
            kept.append(row);
        } else if (suffixIs(kept.at(*known).fileName, "im8") && suffixIs(row.fileName, "imp")) {
            kept[*known] = row;
        }
    }
    *implementations = kept;
}

}  // namespace dd_internal

// ---------------------------------------------------------------------------------------------
// The load
// ---------------------------------------------------------------------------------------------

bool DdCatalog::loadFromDirectory(const QString& dir, QString* error)
{
    // The readers read each compiled file once between them, up to the closing steps: the steps
    // that pass over every file take them from memory up to a bound on the bytes kept.
    std::optional<DdFileBytesScope> fileBytes(std::in_place, kKeptFileBytes);
    // 1. Nothing of an earlier load survives but the package path.
    const QString packagePath = m_packagePath;
    const qint64 loadByteCeiling = m_loadByteCeiling;
    const qint64 loadWorkCeiling = m_loadWorkCeiling;
    const auto keepCeilings = [&] {
        m_loadByteCeiling = loadByteCeiling;
        m_loadWorkCeiling = loadWorkCeiling;
    };
    *this = DdCatalog();
    m_packagePath = packagePath;
    keepCeilings();

    // 2, 3. The one leaf.
    if (!QFileInfo(dir).isDir())
        return fail(error, QStringLiteral("DD 目录不存在: %1").arg(dir));
    const QString inputDirectory = cleanAbsolutePath(dir);
    bool tooManyFiles = false;
    QString walkRefusal;
    const QList<QString> leaves = findDdLeafDirectories(inputDirectory, &tooManyFiles, &walkRefusal);
    if (tooManyFiles)
        return fail(error, tooManyInputFiles());
    if (!walkRefusal.isEmpty())
        return fail(error, walkRefusal);
    if (leaves.isEmpty())
        return fail(error, QStringLiteral("未发现可建立设备目录的 DD 对象文件（.sym/.fm8/.fm6/symbols.txt/shapes.txt）"));
    if (leaves.size() > 1) {
        QStringList listed;
        const QDir base(dir);
        for (int i = 0; i < leaves.size() && i < kListedLeaves; ++i)
            listed.append(base.relativeFilePath(leaves.at(i)));
        if (leaves.size() > kListedLeaves)
            listed.append(QStringLiteral("…(+%1)").arg(leaves.size() - kListedLeaves));
        return fail(error, QStringLiteral("发现 %1 个 DD 叶子目录，请指定一个具体设备目录: %2")
                               .arg(leaves.size())
                               .arg(listed.join(QLatin1String(", "))));
    }
    if (error)
        error->clear();
    const QString leaf = leaves.first();

    // 4. The input files: everything below the leaf, then the dictionary and implementation
    //    files of its ancestors up to the input directory.
    QList<QFileInfo> inputs;
    QSet<QString> inputPaths;
    const auto addInputFile = [&inputs, &inputPaths](const QFileInfo& file) {
        const QString path = file.absoluteFilePath();
        if (inputPaths.contains(path))
            return;
        inputPaths.insert(path);
        inputs.append(file);
    };
    // Past the bound on the files the walk stops: the limits below refuse the load with what it found.
    // The tree was walked whole above; walked again, it is held to the same bounds.
    int supportedBelow = 0;
    const DdPackageWalkEnd belowEnd = walkPackageTree(leaf, false, [&](const QFileInfo& file) {
        if (!file.isFile() || !file.isReadable())
            return true;
        addInputFile(file);
        if (isSupportedDdFile(file))
            ++supportedBelow;
        return supportedBelow <= kMaxInputFiles;
    });
    if (const QString refusal = packageWalkRefusal(belowEnd, inputDirectory); !refusal.isEmpty())
        return fail(error, refusal);
    if (leaf != inputDirectory && supportedBelow <= kMaxInputFiles) {
        QString current = QDir::cleanPath(QFileInfo(leaf).absolutePath());
        while (isPathInsideDirectory(inputDirectory, current)) {
            const QFileInfoList listed =
                QDir(current).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
            for (const QFileInfo& file : listed) {
                if (isSupportedDdFile(file) && !isDdRootAnchorFile(file))
                    addInputFile(file);
            }
            if (current == inputDirectory)
                break;
            const QString parent = QDir::cleanPath(QFileInfo(current).absolutePath());
            if (parent == current)
                break;
            current = parent;
        }
    }

    // 5. Limits, on file metadata only.
    int supportedCount = 0;
    qint64 totalSize = 0;
    qint64 textTableSize = 0;
    for (const QFileInfo& file : std::as_const(inputs)) {
        if (!isSupportedDdFile(file))
            continue;
        if (isLinkOrJunction(file))
            return fail(error, QStringLiteral("DD 输入文件不能是符号链接或目录联接: %1").arg(nativePath(file.absoluteFilePath())));
        if (++supportedCount > kMaxInputFiles)
            return fail(error, tooManyInputFiles());
        if (file.size() > kMaxInputFileSize)
            return fail(error, QStringLiteral("DD 输入文件超过 64 MiB 限制: %1").arg(nativePath(file.absoluteFilePath())));
        totalSize += file.size();
        if (totalSize > kMaxInputTotalSize)
            return fail(error, QStringLiteral("DD 输入文件总大小超过 512 MiB 限制"));
        if (isTextTable(file)) {
            textTableSize += file.size();
            if (textTableSize > kMaxTextTableTotalSize)
                return fail(error, QStringLiteral("DD 符号表、实现表和形状表总大小超过 64 MiB 限制"));
        }
    }
    if (error)
        error->clear();
    m_loadBudget.start(totalSize, m_loadByteCeiling, m_loadWorkCeiling);

    // 6, 7. Load order and the file list.
    {
        // Each path made once, not once per comparison.
        std::vector<std::pair<QString, QFileInfo>> byPath;
        byPath.reserve(size_t(inputs.size()));
        for (const QFileInfo& file : std::as_const(inputs))
            byPath.emplace_back(file.absoluteFilePath(), file);
        std::stable_sort(byPath.begin(), byPath.end(), [](const auto& a, const auto& b) {
            return pathsCompareCaseInsensitive(a.first, b.first) < 0;
        });
        for (qsizetype i = 0; i < inputs.size(); ++i)
            inputs[i] = byPath[size_t(i)].second;
    }
    const QDir leafDirectory(leaf);
    for (const QFileInfo& file : std::as_const(inputs)) {
        DdFileInfo info;
        info.relativePath = leafDirectory.relativeFilePath(file.absoluteFilePath());
        info.suffix = file.suffix().toLower();
        info.size = file.size();
        info.lastModified = file.lastModified();
        m_loadBudget.keep(DdLoadBudget::listBytes<DdFileInfo>(1) + DdLoadBudget::textBytes({info.relativePath, info.suffix}),
                          DdLoadBudget::Kind::Rows);
        m_files.append(info);
    }

    // 8. Revisions from compiled headers, for files without one in their name; X.fm8 wins over
    //    X.fm6 because it sorts later.
    LoadFiles loadFiles;
    for (const QFileInfo& file : std::as_const(inputs)) {
        const QString suffix = file.suffix().toLower();
        if (suffix != QLatin1String("fm8") && suffix != QLatin1String("fm6"))
            continue;
        const QString revision = revisionKeyFromCompiledHeader(file.absoluteFilePath());
        if (!revision.isEmpty())
            loadFiles.setHeaderRevision(file, revision);
    }

    QList<InputFile> files;
    files.reserve(inputs.size());
    for (const QFileInfo& file : std::as_const(inputs)) {
        files.append({file, file.absoluteFilePath(), file.suffix().toLower(), loadFiles.fileRevision(file),
                      loadFiles.revisionScope(file)});
    }

    QString lastError;

    // 9. Summary tables.
    for (const QFileInfo& file : std::as_const(inputs)) {
        if (file.fileName().compare(QLatin1String("symbols.txt"), Qt::CaseInsensitive) == 0)
            loadSymbolFile(file.absoluteFilePath(), QStringLiteral("summary"), &lastError);
        else if (file.fileName().compare(QLatin1String("shapes.txt"), Qt::CaseInsensitive) == 0)
            loadShapes(file.absoluteFilePath(), &lastError);
    }

    // A step over one file costs a fixed amount, and reading a file whole more than a nanosecond
    // for each of its bytes (the copy, and the pages it takes and gives back): two work units a
    // byte. Charged after each step over a file.
    const auto chargeReads = [&] {
        return m_loadBudget.work(DdScanWork::kUnitsPerFileStep + 2 * fileBytes->takeBytesRead(),
                                 DdLoadBudget::Kind::Searches);
    };

    // 10. Symbol, implementation and dictionary files, and the compiled headers; past a bound on
    //     the rows only the tables, to count them.
    QSet<QString> symbolFileScopes;
    for (const InputFile& file : std::as_const(files)) {
        const QString& path = file.path;
        const QString& suffix = file.suffix;
        const QString& revision = file.revision;
        if ((m_symbolRowsRead > kMaxDdSymbolRows || m_implementationRowsRead > kMaxDdImplementationRows
             || m_shapeRowsRead > kMaxDdShapeRows || m_loadBudget.exceeded())
            && !isSymbolOrImplementationTable(file.info))
            continue;
        if (suffix == QLatin1String("sym")) {
            const qsizetype before = m_symbols.size();
            loadSymbolFile(path, revision, &lastError);
            if (m_symbols.size() > before)
                symbolFileScopes.insert(file.scope);
        } else if (suffix == QLatin1String("imp") || suffix == QLatin1String("im8")) {
            loadImplementationFile(path, revision, &lastError);
        } else if (suffix == QLatin1String("fms") || suffix == QLatin1String("aot")) {
            loadDictionaryFile(path, revision.isEmpty() ? revisionKeyFromCompiledHeader(path) : revision,
                               &lastError);
            loadBinaryHeader(path);
        } else if (suffix == QLatin1String("fm6") || suffix == QLatin1String("fm8")) {
            loadBinaryHeader(path);
            loadDictionaryFile(path, revision, &lastError);
        } else {
            continue;  // not read: listed only, which its walk paid for
        }
        chargeReads();
    }

    // Past a bound nothing more is read: what was kept goes, and the load is refused with the count.
    const auto tableRowsRefusal = [this]() -> QString {
        if (m_symbolRowsRead > kMaxDdSymbolRows)
            return QStringLiteral("DD 符号数量超过限制（%1 个，最多 %2 个）").arg(m_symbolRowsRead).arg(kMaxDdSymbolRows);
        if (m_implementationRowsRead > kMaxDdImplementationRows)
            return QStringLiteral("DD 实现表行数超过限制（%1 行，最多 %2 行）")
                .arg(m_implementationRowsRead)
                .arg(kMaxDdImplementationRows);
        if (m_shapeRowsRead > kMaxDdShapeRows)
            return QStringLiteral("DD 形状表行数超过限制（%1 行，最多 %2 行）").arg(m_shapeRowsRead).arg(kMaxDdShapeRows);
        return m_loadBudget.refusal();
    };
    const auto refuse = [&](const QString& message) {
        // Nothing of the package stays; the meter's figures do, to tell how far the load went.
        const DdLoadBudget meter = m_loadBudget;
        *this = DdCatalog();
        m_packagePath = packagePath;
        keepCeilings();
        m_loadBudget = meter;
        return fail(error, message);
    };
    if (const QString message = tableRowsRefusal(); !message.isEmpty())
        return refuse(message);

    // 11, 12. Compiled files that count: every .fm8, and an .fm6 of a scope without .fm8.
    QSet<QString> fm8Scopes;
    bool hasAotFile = false;
    for (const InputFile& file : std::as_const(files)) {
        if (file.suffix == QLatin1String("fm8"))
            fm8Scopes.insert(file.scope);
        else if (file.suffix == QLatin1String("aot"))
            hasAotFile = true;
    }
    QList<const InputFile*> accepted;
    QList<const InputFile*> shadowedFm6;
    for (const InputFile& file : std::as_const(files)) {
        if (file.suffix == QLatin1String("fm8"))
            accepted.append(&file);
        else if (file.suffix == QLatin1String("fm6") && !fm8Scopes.contains(file.scope))
            accepted.append(&file);
        else if (file.suffix == QLatin1String("fm6"))
            shadowedFm6.append(&file);
    }

    // 13. Embedded symbols for the scopes without a symbol file: the first accepted file of the
    //     scope that yields any.
    QSet<QString> scopesWithSymbols = symbolFileScopes;
    for (const InputFile* file : std::as_const(accepted)) {
        const QString& scope = file->scope;
        if (scopesWithSymbols.contains(scope))
            continue;
        const QList<DdSymbol> embedded = embeddedSymbolsFromCompiledDd(file->path, file->revision);
        if (!chargeReads())
            break;
        if (embedded.isEmpty())
            continue;
        m_symbolRowsRead += embedded.size();
        // Each row's record and its name; the file name and revision are the file's.
        qint64 bytes = DdLoadBudget::listBytes<DdSymbol>(embedded.size());
        for (const DdSymbol& symbol : embedded)
            bytes += DdLoadBudget::textBytes(symbol.name);
        if (m_symbolRowsRead <= kMaxDdSymbolRows && m_loadBudget.keep(bytes, DdLoadBudget::Kind::Rows))
            m_symbols.append(embedded);
        scopesWithSymbols.insert(scope);
    }
    if (const QString message = tableRowsRefusal(); !message.isEmpty())
        return refuse(message);

    // 14. An implementation row's keys go through a table or two.
    if (!deduplicateSymbols(&m_symbols, &m_loadBudget)
        || !m_loadBudget.work(qint64(m_implementations.size()) * 2 * DdLoadBudget::kUnitsPerIndexEntry,
                              DdLoadBudget::Kind::Probes))
        return refuse(m_loadBudget.refusal());
    m_mergedSymbolsData = m_symbols.constData();
    m_mergedSymbolsCount = m_symbols.size();
    deduplicateImplementations(&m_implementations);

    // 15, 16. The readers of compiled files, all of one file before the next.
    for (const InputFile* file : std::as_const(accepted)) {
        loadSharedObjectTables(file->path);
        if (!chargeReads())
            return refuse(m_loadBudget.refusal());
    }
    // A reader stops at its first charge past the meter's limits, and the load is refused right
    // after it: no later reader runs.
    using Reader = void (DdCatalog::*)(const QString&, const QString&);
    const auto runReaders = [&](const QString& path, const QString& revision, std::initializer_list<Reader> readers) {
        for (const Reader reader : readers) {
            (this->*reader)(path, revision);
            if (!chargeReads() || m_loadBudget.exceeded())
                return false;
        }
        return true;
    };
    for (const InputFile* file : std::as_const(accepted)) {
        if (!runReaders(file->path, file->revision,
                        {&DdCatalog::loadVariableShapes, &DdCatalog::loadLabelStrings,
                         &DdCatalog::loadVariableDictionaryLabels, &DdCatalog::loadCommandTemplates,
                         &DdCatalog::loadMenus, &DdCatalog::loadMethods, &DdCatalog::loadEditDisplays,
                         &DdCatalog::loadBlocks, &DdCatalog::loadUiObjects}))
            return refuse(m_loadBudget.refusal());
    }

    // 17. Without .aot files, an .fm6 set aside for its .fm8 still gives shapes and METHODs.
    if (!hasAotFile) {
        for (const InputFile* file : std::as_const(shadowedFm6)) {
            if (!runReaders(file->path, file->revision, {&DdCatalog::loadVariableShapes, &DdCatalog::loadMethods}))
                return refuse(m_loadBudget.refusal());
        }
    }

    // The readers are done with what they took from the symbols, shapes and dictionary.
    forgetReaderSymbols();

    // Past the meter's limits nothing of the package is kept.
    if (m_loadBudget.exceeded())
        return refuse(m_loadBudget.refusal());

    // 18. Indexes and the object list; the positions that serve the lookups, and none of those
    //     that served the merges any more. Each builder stops at its first charge past the
    //     limits, and the load is refused right after it.
    fileBytes.reset();
    using Builder = void (DdCatalog::*)();
    for (const Builder builder : {&DdCatalog::finalizeCommandTemplates, &DdCatalog::buildMenuIndex,
                                  &DdCatalog::buildObjects, &DdCatalog::buildCollectionIndex,
                                  &DdCatalog::buildMemberIndex, &DdCatalog::buildLookupIndexes}) {
        (this->*builder)();
        if (m_loadBudget.exceeded())
            return refuse(m_loadBudget.refusal());
    }
    m_menuMerge.clear();
    m_editDisplayMerge.clear();
    m_blockMerge.clear();
    m_uiObjectMerge.clear();
    m_editDisplayMergeNames.clear();
    forgetReaderSymbols();

    // 19.
    if (m_symbols.isEmpty() && m_shapes.isEmpty()) {
        return fail(error, lastError.isEmpty()
                               ? QStringLiteral("未发现可解析的 .sym、symbols.txt 或 shapes.txt 符号/形状表")
                               : lastError);
    }
    m_directoryPath = leaf;
    return true;
}
