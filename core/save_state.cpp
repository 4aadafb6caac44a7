#include "core/save_state.h"

#include <array>

#include "core/save_state_fields.h"
#include "platform/byte_file.h"
#include "platform/conversion.h"

namespace quenmoor {
namespace {

using Bytes = std::array<std::uint8_t, kFields.size()>;

FieldValues toValues(const Bytes& bytes) {
    return {bytes[static_cast<std::size_t>(FieldId::StarsLeft)],
            bytes[static_cast<std::size_t>(FieldId::Lives)]};
}

Expected<Bytes> readFields(ByteFile& file) {
    Bytes bytes{};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto byte = file.readByte(kFields[i].position);
        if (!byte)
            return Unexpected(byte.error());
        bytes[i] = *byte;
    }
    return bytes;
}

void addRestoreFailure(Error& failure, const Error& restoreFailure) {
    failure.detail +=
        " (and the file could not be put back as it was: " + restoreFailure.detail + ")";
}

// Puts back the bytes a failed save wrote and the length the file had; what could not be put
// back is added to the failure being reported, never dropped.
Error restore(ByteFile& file, const Bytes& old, const std::array<bool, kFields.size()>& written,
              std::uint64_t oldSize, Error failure) {
    std::optional<Error> restoreFailure;
    auto note = [&](Expected<void> step) {
        if (!step && !restoreFailure)
            restoreFailure = step.error();
    };
    for (std::size_t i = kFields.size(); i-- > 0;)
        if (written[i] && kFields[i].position <= oldSize)
            note(file.writeByte(kFields[i].position, old[i]));
    if (file.size() > oldSize)
        note(file.resize(oldSize));
    note(file.sync());
    note(file.close());
    if (restoreFailure)
        addRestoreFailure(failure, *restoreFailure);
    return failure;
}

} // namespace

FieldTexts toTexts(const FieldValues& values) {
    return {byteToText(values.starsLeft), byteToText(values.lives)};
}

Expected<FieldValues> LoadState(const std::string& fileName) {
    auto file = ByteFile::open(fileName, ByteFile::Access::ReadOnly);
    if (!file)
        return Unexpected(file.error());
    auto bytes = readFields(*file);
    if (!bytes)
        return Unexpected(bytes.error());
    if (auto closed = file->close(); !closed)
        return Unexpected(closed.error());
    return toValues(*bytes);
}

Expected<FieldUpdate> ParseFieldTexts(std::optional<std::string_view> starsLeft,
                                      std::optional<std::string_view> lives) {
    const std::array<std::optional<std::string_view>, kFields.size()> texts{starsLeft, lives};
    FieldUpdate update{};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (!texts[i])
            continue;
        auto byte = textToByte(*texts[i]);
        if (!byte) {
            Error error = byte.error();
            error.subject = std::string(kFields[i].label);
            return Unexpected(error);
        }
        update[i] = *byte;
    }
    return update;
}

Expected<FieldValues> SaveState(const std::string& fileName,
                                std::optional<std::string_view> starsLeft,
                                std::optional<std::string_view> lives) {
    auto update = ParseFieldTexts(starsLeft, lives);
    if (!update)
        return Unexpected(update.error());
    return SaveState(fileName, *update);
}

Expected<FieldValues> SaveState(const std::string& fileName, const FieldUpdate& wanted) {
    auto file = ByteFile::open(fileName, ByteFile::Access::ReadWrite);
    if (!file)
        return Unexpected(file.error());
    const std::uint64_t oldSize = file->size();
    auto old = readFields(*file);
    if (!old)
        return Unexpected(old.error());

    Bytes now = *old;
    std::array<bool, kFields.size()> written{};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (!wanted[i])
            continue;
        if (auto w = file->writeByte(kFields[i].position, *wanted[i]); !w)
            return Unexpected(restore(*file, *old, written, oldSize, w.error()));
        written[i] = true;
        now[i] = *wanted[i];
    }
    if (auto synced = file->sync(); !synced)
        return Unexpected(restore(*file, *old, written, oldSize, synced.error()));
    if (auto closed = file->close(); !closed) {
        // The descriptor is gone, so the file is opened again to take the save back: a save
        // that reports failure leaves the file as it was.
        auto again = ByteFile::open(fileName, ByteFile::Access::ReadWrite);
        if (!again) {
            Error failure = closed.error();
            addRestoreFailure(failure, again.error());
            return Unexpected(failure);
        }
        return Unexpected(restore(*again, *old, written, oldSize, closed.error()));
    }
    return toValues(now);
}

} // namespace quenmoor
