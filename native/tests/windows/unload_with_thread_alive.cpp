// A Windows host that unloads TolvaSDK.dll while a thread that fetched a recording
// text still runs, then lets that thread end. A program of its own: the fault it
// guards against hung the host, which would stall the whole test program.
//
// The thread fetches a large text and waits; the host deletes the handle, calls
// FreeLibrary and checks that the DLL is gone and the text's memory with it; then
// the thread ends and is joined. Before that, a thread that fetched the text and
// ended while the DLL stays loaded has its text freed by the next call. Exit status
// 0 when all of that holds.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compute_bridge.h"

namespace {

constexpr char kLibrary[] = "TolvaSDK.dll";
// Far above whatever else the host and the DLL keep, so that a text left behind shows.
constexpr std::size_t kTextBytes = std::size_t{64} << 20;

int failures = 0;

void Fail(const char* what)
{
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    ++failures;
}

// Committed private memory of the process, the heap's large blocks included.
std::size_t CommittedBytes()
{
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    const char* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) {
            total += info.RegionSize;
        }
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    return total;
}

template <typename Function>
Function Export(HMODULE library, const char* name)
{
    const FARPROC address = GetProcAddress(library, name);
    if (address == nullptr) {
        std::printf("%s is not exported\n", name);
        std::exit(2);
    }
    // Through void(*)(), the one function pointer type any other converts from quietly.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

struct Worker {
    decltype(&get_json_recording) getJsonRecording = nullptr;
    ComputationHandle handle = nullptr;
    HANDLE fetched = nullptr;
    HANDLE mayEnd = nullptr;
    std::size_t length = 0;
    bool wellFormed = false;
};

DWORD WINAPI Fetch(void* argument)
{
    Worker& worker = *static_cast<Worker*>(argument);
    const char* text = worker.getJsonRecording(worker.handle);
    if (text != nullptr) {
        worker.length = std::strlen(text);
        worker.wellFormed = worker.length > 2 && text[0] == '{' && text[worker.length - 1] == '}';
    }
    return 0;
}

void RunToItsEnd(LPTHREAD_START_ROUTINE function, Worker* worker)
{
    const HANDLE thread = CreateThread(nullptr, 0, function, worker, 0, nullptr);
    if (thread == nullptr) {
        std::printf("no thread, error %lu\n", GetLastError());
        std::exit(2);
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

DWORD WINAPI FetchThenWait(void* argument)
{
    Worker& worker = *static_cast<Worker*>(argument);
    Fetch(argument);
    SetEvent(worker.fetched);
    WaitForSingleObject(worker.mayEnd, INFINITE);
    return 0;
}

} // namespace

int main()
{
    const std::size_t committedBefore = CommittedBytes();
    const HMODULE library = LoadLibraryA(kLibrary);
    if (library == nullptr) {
        std::printf("%s did not load, error %lu\n", kLibrary, GetLastError());
        return 2;
    }

    char folder[MAX_PATH + 1];
    const DWORD folderLength = GetTempPathA(sizeof folder, folder);
    if (folderLength == 0 || folderLength > MAX_PATH) {
        std::printf("no temporary folder\n");
        return 2;
    }
    const ComputationHandle handle =
        Export<decltype(&create_computation)>(library, "create_computation")(0, folder, folder);
    if (handle == nullptr) {
        std::printf("create_computation failed\n");
        return 2;
    }
    {
        // The metadata comes back in the recording's text, which makes the text large.
        const std::string metadata = "{\"padding\": \"" + std::string(kTextBytes, 'x') + "\"}";
        if (!Export<decltype(&start_recording)>(library, "start_recording")(handle, metadata.c_str(), nullptr, 0, 0)) {
            std::printf("start_recording failed\n");
            return 2;
        }
        Export<decltype(&stop_recording)>(library, "stop_recording")(handle);
    }

    const auto getJsonRecording = Export<decltype(&get_json_recording)>(library, "get_json_recording");
    {
        // First a thread that fetches the text and ends while the DLL stays: the next
        // call, for an empty handle, frees that text. That call comes from a thread
        // that ends too: this thread fetches nothing, since anything the DLL kept for
        // it could keep the DLL loaded past FreeLibrary and hide a hang below.
        const ComputationHandle empty =
            Export<decltype(&create_computation)>(library, "create_computation")(1, folder, folder);
        if (empty == nullptr) {
            std::printf("no second handle\n");
            return 2;
        }
        Worker ended;
        ended.getJsonRecording = getJsonRecording;
        ended.handle = handle;
        RunToItsEnd(Fetch, &ended);
        if (!ended.wellFormed || ended.length < kTextBytes) {
            Fail("the ended thread did not fetch the whole recording text");
        }
        const std::size_t withText = CommittedBytes();
        Worker next;
        next.getJsonRecording = getJsonRecording;
        next.handle = empty;
        RunToItsEnd(Fetch, &next);
        const std::size_t withoutText = CommittedBytes();
        if (withText < withoutText + kTextBytes / 2) {
            Fail("the next call keeps the text of a thread that has ended");
        }
        Export<decltype(&delete_computation)>(library, "delete_computation")(empty);
    }

    Worker worker;
    worker.getJsonRecording = getJsonRecording;
    worker.handle = handle;
    worker.fetched = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    worker.mayEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, FetchThenWait, &worker, 0, nullptr);
    if (worker.fetched == nullptr || worker.mayEnd == nullptr || thread == nullptr) {
        std::printf("no thread or event, error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(worker.fetched, INFINITE);
    if (!worker.wellFormed || worker.length < kTextBytes) {
        Fail("the thread did not fetch the whole recording text");
    }

    Export<decltype(&delete_computation)>(library, "delete_computation")(handle);
    if (!FreeLibrary(library)) {
        Fail("FreeLibrary");
    }
    if (GetModuleHandleA(kLibrary) != nullptr) {
        Fail("the DLL stays loaded after FreeLibrary while the thread runs");
    }
    const std::size_t committedAfter = CommittedBytes();
    const std::size_t kept = committedAfter > committedBefore ? committedAfter - committedBefore : 0;
    std::printf("committed memory kept after unloading: %zu KiB (the text: %zu KiB)\n", kept >> 10,
                worker.length >> 10);
    if (kept >= kTextBytes / 2) {
        Fail("the thread's text is left behind after unloading");
    }
    std::fflush(stdout);

    // A hang here is the fault itself; ctest's time-out ends the run.
    SetEvent(worker.mayEnd);
    WaitForSingleObject(thread, INFINITE);
    DWORD exitCode = 1;
    if (!GetExitCodeThread(thread, &exitCode) || exitCode != 0) {
        Fail("the thread did not end normally");
    }
    CloseHandle(thread);
    CloseHandle(worker.fetched);
    CloseHandle(worker.mayEnd);
    if (failures != 0) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("the thread ended after the DLL was unloaded\n");
    return 0;
}
