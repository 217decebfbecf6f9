#pragma once

// Helpers of the DD reader fuzz targets: the input written as a file of a given name (the readers
// take paths), and the symbol rows the pattern readers look for. It brings in the private headers
// of the readers, which the targets call directly.

#include "dd_catalog.h"
#include "dd_archive_rules.h"
#include "dd_binary_format.h"
#include "dd_command_templates.h"
#include "dd_dictionary_runs.h"
#include "dd_file_bytes.h"
#include "dd_menu_listings.h"
#include "dd_method_sources.h"
#include "dd_name_patterns.h"
#include "dd_object_heads.h"
#include "dd_object_list.h"
#include "dd_reader_basics.h"
#include "dd_reader_shapes.h"
#include "dd_reader_symbols.h"
#include "dd_record_extents.h"
#include "dd_revision_keys.h"
#include "dd_shared_tables.h"
#include "dd_ui_objects.h"
#include "dd_catalog_test_access.h"
#include "dd_test_catalog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Puts libFuzzer flags in front of the command line (a flag given there still wins: the last of
// a name counts). Call it from LLVMFuzzerInitialize.
inline void prependFuzzerFlags(int* argc, char*** argv, std::initializer_list<const char*> flags)
{
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + 1);
    for (const char* flag : flags)
        arguments.push_back(const_cast<char*>(flag));
    arguments.insert(arguments.end(), *argv + 1, *argv + *argc);
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
}

// The plain power schedule for a target whose every input runs through most of the readers.
// The entropic schedule searches its list of rare features (all seen fewer than 255 times) once
// for every feature of every run: with tens of thousands of features that search takes most of
// the time of each input and cuts the executions per second by a factor of two to three.
inline void usePlainFuzzingSchedule(int* argc, char*** argv)
{
    prependFuzzerFlags(argc, argv, {"-entropic=0"});
}

// AddressSanitizer defaults of the DD targets (ASAN_OPTIONS still wins). Each input allocates a
// few megabytes in thousands of blocks; with the default 256 MiB quarantine the freed blocks are
// recycled only after many inputs, by which time their pages were given back to the system and
// fault in again on every reuse. 64 MiB still holds the blocks of dozens of inputs, far more
// than a use after free within one input needs.
inline constexpr char kDdFuzzAsanOptions[] = "quarantine_size_mb=64";

inline const QString kFuzzRevision = QStringLiteral("0A/01");

// Bounds the work of one input: larger inputs teach the readers nothing new.
constexpr size_t kMaxFuzzInputBytes = 1 << 20;

// A folder for the input files that lives as long as the process and is removed when it exits:
// in memory where the system has a memory file system (a file rewritten on a disk may be flushed
// on every input).
inline QString fuzzInputFolder()
{
    static const QTemporaryDir directory(
        QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/corvane-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/corvane-fuzz-XXXXXX"));
    return directory.path();
}

// Writes the bytes to a file of this name in the input folder; the path, or an empty text when
// writing failed.
inline QString writeFuzzInput(const QString& fileName, const QByteArray& bytes)
{
    const QString path = QDir(fuzzInputFolder()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The input of a target that reads it as the compiled file "0A01.fm8".
struct CompiledFuzzInput
{
    QByteArray bytes;
    QString path;  // empty when the input is passed over (too large, or not written)
};

inline CompiledFuzzInput compiledFuzzInput(const uint8_t* data, size_t size)
{
    CompiledFuzzInput input;
    if (size > kMaxFuzzInputBytes)
        return input;
    input.bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    input.path = writeFuzzInput(QStringLiteral("0A01.fm8"), input.bytes);
    return input;
}

// One name a seed uses; the revision is the fuzz revision unless unscoped.
struct FuzzName
{
    const char* kind;
    const char* name;
    uint id;
    bool unscoped = false;
};

// The symbols of the file's own object table, then the names the seeds use, so that the pattern
// readers have something to look for even when the object table is damaged.
inline void addFuzzSymbols(DdCatalog& catalog, const CompiledFuzzInput& input, std::initializer_list<FuzzName> names)
{
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(dd_internal::embeddedSymbolsFromCompiledBytes(input.bytes, QStringLiteral("0A01.fm8"), kFuzzRevision));
    for (const FuzzName& name : names) {
        symbols.append(ddTestSymbol(QString::fromLatin1(name.kind), QString::fromLatin1(name.name), name.id,
                                    name.unscoped ? QString() : kFuzzRevision));
    }
}

// The start of a target that reads the compiled file with its texts: the dictionary texts, the
// symbols (as addFuzzSymbols gives them) and the label strings.
inline void loadFuzzTexts(DdCatalog& catalog, const CompiledFuzzInput& input, std::initializer_list<FuzzName> names)
{
    DdCatalogTestAccess::loadDictionaryFile(catalog, input.path, kFuzzRevision, nullptr);
    addFuzzSymbols(catalog, input, names);
    DdCatalogTestAccess::loadLabelStrings(catalog, input.path, kFuzzRevision);
}
