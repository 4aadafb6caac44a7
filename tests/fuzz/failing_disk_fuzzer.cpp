// Fuzzer for a save on a failing disk: an arbitrary file and texts, with one system call of the
// save made to fail (or be interrupted). Input layout in save_case.h, with three control bytes:
// [call][which use of it][errno]. A save that reports success holds exactly the new bytes; one
// that reports failure leaves the file byte for byte as it was.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/conversion.h"
#include "core/save_state.h"
#include "tests/fuzz/save_case.h"
#include "tests/support/fake_posix_calls.h"
#include "tests/support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenmoor;
    using test::Call;
    constexpr Call kCalls[] = {Call::Open,   Call::Fstat,     Call::SetLock, Call::Pread,
                               Call::Pwrite, Call::Ftruncate, Call::Fsync,   Call::Close};
    constexpr int kErrors[] = {EIO, ENOSPC, EFBIG, EDQUOT, EACCES, EINTR};
    const auto input = fuzz::readSaveCase(data, size, 3);
    if (!input)
        return 0;
    const Call call = kCalls[input->control[0] % std::size(kCalls)];
    const int nth = 1 + input->control[1] % 4;
    const int errorNumber = kErrors[input->control[2] % std::size(kErrors)];
    const auto& original = input->original;
    const std::string& path = fuzz::scratchPath();
    test::writeFile(path, original);

    const auto starsByte = textToByte(input->stars);
    const auto livesByte = textToByte(input->lives);
    Expected<SavedState> saved = SavedState{};
    {
        test::FailingCall failing(call, nth, errorNumber);
        const auto update = ParseFieldTexts({input->stars, input->lives});
        saved = update ? SaveState(path, *update)
                       : Expected<SavedState>(Unexpected(update.error().why));
    }
    const auto after = test::readFile(path);
    if (!saved) {
        if (after != original || saved.error().message().empty())
            std::abort();
        return 0;
    }
    if (!starsByte || !livesByte)
        std::abort(); // a refused text can never save
    if (after != fuzz::savedBytes(original, *starsByte, *livesByte))
        std::abort();
    return 0;
}
