#include "core/save_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "core/conversion.h"
#include "core/refusal.h"
#include "platform/byte_file.h"

namespace quenmoor {
namespace {

constexpr std::size_t kSpanLength = kLastFieldPosition - kFirstFieldPosition + 1;
using Span = std::array<std::uint8_t, kSpanLength>;

std::size_t offsetInSpan(const Field& field) {
    return field.position - kFirstFieldPosition;
}

// The field span as the file holds it; bytes beyond the end of the file read as 0, as growing
// the file would leave them.
Expected<Span> readSpan(ByteFile& file) {
    Span span{};
    auto read = file.readAt(kFirstFieldPosition, span);
    if (!read)
        return Unexpected(read.error());
    return span;
}

FieldValues valuesIn(const Span& span) {
    FieldValues values{};
    for (std::size_t i = 0; i < kFields.size(); ++i)
        values[i] = span[offsetInSpan(kFields[i])];
    return values;
}

std::string withThousands(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string tooShort(std::uint64_t size) {
    return "it is " + withThousands(size) + " bytes long, too short to hold both values (" +
           withThousands(kMinimumSaveStateSize) + ")";
}

// Why a file does not look like a save state of the emulator, or nothing when it does.
Expected<std::string> saveStateProblem(ByteFile& file, std::uint64_t size) {
    std::array<std::uint8_t, kSaveStateSignature.size()> start{};
    auto read = file.readAt(1, start);
    if (!read)
        return Unexpected(read.error());
    if (!std::equal(start.begin(), start.end(), kSaveStateSignature.begin()))
        return "it does not start with \"" + std::string(kSaveStateSignature) + "\"";
    if (size < kMinimumSaveStateSize)
        return tooShort(size);
    return std::string{};
}

void addRestoreFailure(Error& failure, const std::string& why) {
    failure.detail += " (and the file could not be put back as it was: " + why + ")";
}

// The part of the span a save writes: from its first written field to its last.
struct Patch {
    std::uint64_t position = 0;
    std::size_t from = 0; // offset in the span
    std::size_t length = 0;
};

Patch patchFor(const FieldUpdate& update) {
    Patch patch;
    bool any = false;
    std::size_t last = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (!update[i])
            continue;
        const std::size_t at = offsetInSpan(kFields[i]);
        patch.from = any ? std::min(patch.from, at) : at;
        last = any ? std::max(last, at) : at;
        any = true;
    }
    if (any) {
        patch.length = last - patch.from + 1;
        patch.position = kFirstFieldPosition + patch.from;
    }
    return patch;
}

// What a save changed, so that a failure can take it back.
struct Undo {
    Patch patch;
    Span old{};
    std::uint64_t oldSize = 0;
    bool grown = false; // the file was made longer to hold the patch
};

// Puts back the bytes a failed save wrote and the length the file had, then closes it; what
// could not be put back is added to the failure being reported, never dropped. `written` is how
// many bytes of the patch reached the file.
Error putBack(ByteFile& file, const Undo& undo, std::size_t written, Error failure) {
    std::optional<std::string> trouble;
    auto note = [&](const Expected<void>& step) {
        if (!step && !trouble)
            trouble = step.error().detail;
    };
    if (written > 0 || undo.grown) {
        // Only the bytes that were in the file before are written back; any beyond its old
        // end go with the length.
        const std::uint64_t start = undo.patch.position;
        const std::uint64_t kept =
            undo.oldSize >= start ? std::min<std::uint64_t>(written, undo.oldSize - start + 1) : 0;
        if (kept > 0) {
            std::size_t rewritten = 0;
            note(file.writeAt(
                start, std::span(undo.old).subspan(undo.patch.from, static_cast<std::size_t>(kept)),
                rewritten));
        }
        bool changed = kept > 0;
        auto size = file.size();
        if (!size) {
            note(Unexpected(size.error()));
        } else if (*size > undo.oldSize) {
            note(file.resize(undo.oldSize));
            changed = true;
        }
        if (changed)
            note(file.sync());
    }
    note(file.close());
    if (trouble)
        addRestoreFailure(failure, *trouble);
    return failure;
}

// The file was saved but its close failed, which gives up its descriptor and lock: it is opened
// and locked again, and the save taken back, unless another program has changed those bytes
// since (its save is then the one that counts).
Error takeBackAfterClose(const ByteFile::Identity& identity, const std::string& fileName,
                         const Undo& undo, const Span& now, const Waiting& waiting, Error failure) {
    auto again = ByteFile::openLocked(fileName, ByteFile::Access::ReadWrite, waiting);
    if (!again) {
        addRestoreFailure(failure, again.error().detail);
        return failure;
    }
    if (again->identity() != identity) {
        addRestoreFailure(failure, "another file has taken its name");
        return failure;
    }
    auto current = readSpan(*again);
    if (!current) {
        addRestoreFailure(failure, current.error().detail);
        return failure;
    }
    const auto patched = [&](const Span& span) {
        return std::span(span).subspan(undo.patch.from, undo.patch.length);
    };
    if (!std::ranges::equal(patched(*current), patched(now))) {
        addRestoreFailure(failure, "another program has changed it since");
        return failure;
    }
    return putBack(*again, undo, undo.patch.length, failure);
}

// The name of the backup the save makes first, or nothing when it makes none.
Expected<std::optional<std::string>> backupNameFor(const std::string& fileName,
                                                   const SaveOptions& options) {
    if (!options.backupSuffix)
        return std::optional<std::string>{};
    auto name = BackupName(fileName, *options.backupSuffix);
    if (!name)
        return Unexpected(name.error());
    return std::optional<std::string>(std::move(*name));
}

// Refuses a file of `size` bytes the options keep from being saved: one too short to hold both
// values, or one that does not look like a save state.
Expected<void> refuseUnwanted(ByteFile& file, const std::string& fileName, std::uint64_t size,
                              const SaveOptions& options) {
    if (options.refuseTooShort && size < kMinimumSaveStateSize)
        return Unexpected(Error::forFile(Refusal::NotSaveState, fileName, tooShort(size)));
    if (!options.onlySaveStates)
        return {};
    auto problem = saveStateProblem(file, size);
    if (!problem)
        return Unexpected(problem.error());
    if (!problem->empty())
        return Unexpected(Error::forFile(Refusal::NotSaveState, fileName, *problem));
    return {};
}

// Copies the file to `backup`, under the lock, so the copy is the file as this save found it; a
// warning of the copy joins `warnings`. The length is read again after it, as the span will be:
// other programs may write the file while it is copied (the lock keeps out only other saves),
// and the span is written back whole.
Expected<void> backUp(ByteFile& file, const std::string& backup, Undo& undo,
                      std::vector<Error>& warnings) {
    auto copied = file.copyTo(backup);
    if (!copied)
        return Unexpected(copied.error());
    if (*copied)
        warnings.push_back(std::move(**copied));
    auto size = file.size();
    if (!size)
        return Unexpected(size.error());
    undo.oldSize = *size;
    return {};
}

Span withUpdate(Span span, const FieldUpdate& update) {
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (update[i])
            span[offsetInSpan(kFields[i])] = *update[i];
    return span;
}

// A file too short for the patch is first given its new length, which the file-size limit or a
// full disk refuse whole; the patch is then one write inside the file, so no limit can cut it in
// two.
Expected<void> growForPatch(ByteFile& file, Undo& undo) {
    const std::uint64_t needed = undo.patch.position + undo.patch.length - 1;
    if (undo.oldSize >= needed)
        return {};
    if (auto grown = file.resize(needed); !grown) {
        Error failure = grown.error();
        failure.kind = Error::Kind::Write;
        undo.grown = true; // whatever part of the length was taken goes again
        return Unexpected(putBack(file, undo, 0, failure));
    }
    undo.grown = true;
    return {};
}

// Writes the patch of `now` into the file, flushes and closes it; on a failure, what was
// written is taken back.
Expected<void> writePatch(ByteFile& file, Undo& undo, const Span& now, const std::string& fileName,
                          const Waiting& waiting) {
    if (auto grown = growForPatch(file, undo); !grown)
        return grown;
    std::size_t written = 0;
    auto patch = std::span(now).subspan(undo.patch.from, undo.patch.length);
    if (auto w = file.writeAt(undo.patch.position, patch, written); !w)
        return Unexpected(putBack(file, undo, written, w.error()));
    if (auto synced = file.sync(); !synced)
        return Unexpected(putBack(file, undo, written, synced.error()));
    const ByteFile::Identity identity = file.identity();
    if (auto closed = file.close(); !closed)
        return Unexpected(
            takeBackAfterClose(identity, fileName, undo, now, waiting, closed.error()));
    return {};
}

} // namespace

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::optional<std::string> BackupSuffixProblem(std::string_view suffix) {
    if (suffix.empty())
        return "the suffix is empty: the backup would replace the file itself";
    if (suffix.find_first_of(kSeparators) != std::string_view::npos)
        return "the suffix holds a path separator: a backup is always FILE+SUFFIX, in FILE's "
               "folder";
    return std::nullopt;
}

Expected<std::string> BackupName(const std::string& fileName, std::string_view suffix) {
    const auto refused = [&](const std::string& why) {
        return Unexpected(Error::forFile(Error::Kind::Backup, fileName, why)
                              .concerning(fileName + std::string(suffix)));
    };
    if (auto problem = BackupSuffixProblem(suffix))
        return refused(*problem);
    std::string name = fileName + std::string(suffix);
    const std::size_t last = name.find_last_of(kSeparators);
    const std::string_view own =
        std::string_view(name).substr(last == std::string::npos ? 0 : last + 1);
    if (own == "." || own == "..")
        return refused("that name is a folder, not a file beside it");
#ifdef _WIN32
    // Windows drops a name's trailing dots and spaces, and would write another file.
    if (!own.empty() && (own.back() == '.' || own.back() == ' '))
        return refused("Windows would take a name that ends in a dot or a space for another");
#endif
    return name;
}

FieldTexts toTexts(const FieldValues& values) {
    FieldTexts texts;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        texts[i] = byteToText(values[i]);
    return texts;
}

Expected<LoadedState> LoadState(const std::string& fileName, const Waiting& waiting) {
    // A shared lock: a save in progress (or one being taken back) is never seen half done.
    auto file = ByteFile::openLocked(fileName, ByteFile::Access::ReadOnly, waiting);
    if (!file)
        return Unexpected(file.error());
    auto size = file->size();
    if (!size)
        return Unexpected(size.error());
    auto problem = saveStateProblem(*file, *size);
    if (!problem)
        return Unexpected(problem.error());
    auto span = readSpan(*file);
    if (!span)
        return Unexpected(span.error());
    if (auto closed = file->close(); !closed)
        return Unexpected(closed.error());
    return LoadedState{valuesIn(*span), std::move(*problem), *size};
}

ExpectedOf<FieldUpdate, RefusedField>
ParseFieldTexts(const PerField<std::optional<std::string_view>>& texts) {
    FieldUpdate update{};
    for (const Field& field : kFields) {
        const std::size_t i = index(field.id);
        if (!texts[i])
            continue;
        auto byte = textToByte(*texts[i]);
        if (!byte) {
            Error why = byte.error();
            why.subject = std::string(field.label);
            return UnexpectedOf<RefusedField>(RefusedField{field.id, std::move(why)});
        }
        update[i] = *byte;
    }
    return update;
}

Expected<SavedState> SaveState(const std::string& fileName, const FieldUpdate& update,
                               const SaveOptions& options) {
    auto backup = backupNameFor(fileName, options);
    if (!backup)
        return Unexpected(backup.error());
    // The lock is held until the file is closed: from reading the old bytes, through the write,
    // the flush and any putting back, no other save of this file can come between.
    auto file = ByteFile::openLocked(fileName, ByteFile::Access::ReadWrite, options.waiting);
    if (!file)
        return Unexpected(file.error());
    Undo undo;
    undo.patch = patchFor(update);
    auto size = file->size();
    if (!size)
        return Unexpected(size.error());
    undo.oldSize = *size;
    if (auto wanted = refuseUnwanted(*file, fileName, undo.oldSize, options); !wanted)
        return Unexpected(wanted.error());
    std::vector<Error> warnings;
    if (*backup && undo.patch.length > 0)
        if (auto backedUp = backUp(*file, **backup, undo, warnings); !backedUp)
            return Unexpected(backedUp.error());
    auto old = readSpan(*file);
    if (!old)
        return Unexpected(old.error());
    undo.old = *old;
    const Span now = withUpdate(*old, update);
    const SavedState result{valuesIn(*old), valuesIn(now), std::move(warnings)};
    if (undo.patch.length == 0)
        return result; // nothing to write
    if (auto written = writePatch(*file, undo, now, fileName, options.waiting); !written)
        return Unexpected(written.error());
    return result;
}

} // namespace quenmoor
