// A Windows host that unloads TolvaSDK.dll while a thread that fetched a recording
// text still runs, then lets that thread end. A program of its own: the fault it
// guards against hung the host, which would stall the whole test program.
//
// While the DLL stays loaded: a thread that fetched the text and ended has its text
// freed by the next call, and the thread handle the DLL kept for it closed; that
// holds also when, meanwhile, enough threads were started for the system to hand out
// thread ids again. Then a thread fetches a large text and waits; the host deletes
// the handle, calls FreeLibrary and checks that the DLL is gone, the text's memory
// with it, and every thread handle the DLL kept; then the thread ends and is joined.
// Exit status 0 when all of that holds.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compute_bridge.h"

namespace {

constexpr char kLibrary[] = "TolvaSDK.dll";
// Far above whatever else the host and the DLL keep, so that a text left behind shows.
constexpr std::size_t kTextBytes = std::size_t{64} << 20;
// Wine hands out an ended thread's id again after about 460 more threads, once no
// handle keeps the thread; Windows after a while too.
constexpr int kThreadsForIdReuse = 2000;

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

// The process's open handles. Wine's GetProcessHandleCount reports 0, so each
// handle value (a multiple of 4, handed out from the lowest free one) is asked in
// turn, until a long run of values is unused.
long OpenHandles()
{
    long count = 0;
    int unused = 0;
    for (std::uintptr_t value = 4; unused < 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            unused = 0;
        } else {
            ++unused;
        }
    }
    return count;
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

HANDLE NewEvent(bool manualReset)
{
    const HANDLE event = CreateEventA(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    if (event == nullptr) {
        std::printf("no event, error %lu\n", GetLastError());
        std::exit(2);
    }
    return event;
}

HANDLE NewThread(LPTHREAD_START_ROUTINE function, void* argument)
{
    const HANDLE thread = CreateThread(nullptr, 0, function, argument, 0, nullptr);
    if (thread == nullptr) {
        std::printf("no thread, error %lu\n", GetLastError());
        std::exit(2);
    }
    return thread;
}

struct Worker {
    decltype(&get_json_recording) getJsonRecording = nullptr;
    ComputationHandle handle = nullptr;
    HANDLE fetched = nullptr;
    HANDLE mayEnd = nullptr;
    std::size_t length = 0;
    bool wellFormed = false;
    DWORD threadId = 0;
};

DWORD WINAPI Fetch(void* argument)
{
    Worker& worker = *static_cast<Worker*>(argument);
    worker.threadId = GetCurrentThreadId();
    const char* text = worker.getJsonRecording(worker.handle);
    if (text != nullptr) {
        worker.length = std::strlen(text);
        worker.wellFormed = worker.length > 2 && text[0] == '{' && text[worker.length - 1] == '}';
    }
    return 0;
}

void RunToItsEnd(LPTHREAD_START_ROUTINE function, Worker* worker)
{
    const HANDLE thread = NewThread(function, worker);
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

// A thread that fetches a handle's text each time it is asked and stays until told to
// end, so that what the DLL keeps for it lives on between its calls.
struct Caller {
    decltype(&get_json_recording) getJsonRecording = nullptr;
    ComputationHandle handle = nullptr;
    HANDLE request = NewEvent(false);
    HANDLE done = NewEvent(false);
    HANDLE thread = nullptr;
    bool end = false;
    std::string text;
};

DWORD WINAPI ServeFetches(void* argument)
{
    Caller& caller = *static_cast<Caller*>(argument);
    for (;;) {
        WaitForSingleObject(caller.request, INFINITE);
        if (caller.end) {
            return 0;
        }
        const char* text = caller.getJsonRecording(caller.handle);
        caller.text = text != nullptr ? text : "<NULL>";
        SetEvent(caller.done);
    }
}

void Start(Caller& caller)
{
    caller.thread = NewThread(ServeFetches, &caller);
}

// The caller's text after one more fetch.
const std::string& FetchOn(Caller& caller)
{
    SetEvent(caller.request);
    WaitForSingleObject(caller.done, INFINITE);
    return caller.text;
}

void End(Caller& caller)
{
    caller.end = true;
    SetEvent(caller.request);
    WaitForSingleObject(caller.thread, INFINITE);
    CloseHandle(caller.thread);
    CloseHandle(caller.request);
    CloseHandle(caller.done);
}

// Threads started to see whether the system gives one of them the id `target`: the
// one that gets it reports so, waits until it may go on, then fetches a text of its
// own; the others end at once.
struct Candidates {
    DWORD target = 0;
    HANDLE found = NewEvent(true);
    HANDLE mayGoOn = NewEvent(true);
    decltype(&get_json_recording) getJsonRecording = nullptr;
    ComputationHandle handle = nullptr;
    std::string text;
};

DWORD WINAPI CheckId(void* argument)
{
    Candidates& candidates = *static_cast<Candidates*>(argument);
    if (GetCurrentThreadId() == candidates.target) {
        SetEvent(candidates.found);
        WaitForSingleObject(candidates.mayGoOn, INFINITE);
        const char* text = candidates.getJsonRecording(candidates.handle);
        candidates.text = text != nullptr ? text : "<NULL>";
    }
    return 0;
}

// Starts candidates one after another, each ended before the next, until one gets the
// id or `limit` have run. Returns the one that got it, waiting, or null.
HANDLE ThreadWithId(Candidates& candidates, int limit, int& started)
{
    for (started = 0; started < limit;) {
        const HANDLE thread = NewThread(CheckId, &candidates);
        ++started;
        const HANDLE waits[] = {thread, candidates.found};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            return thread;
        }
        CloseHandle(thread);
    }
    return nullptr;
}

HMODULE Load()
{
    const HMODULE library = LoadLibraryA(kLibrary);
    if (library == nullptr) {
        std::printf("%s did not load, error %lu\n", kLibrary, GetLastError());
        std::exit(2);
    }
    return library;
}

// The change in open handles that unloading makes by itself, with no slot in the DLL
// (under wine, +2: two semaphores the DLL's runtime opens as it unloads).
long HandlesUnloadingChangesWithoutSlots()
{
    const HMODULE library = Load();
    const long before = OpenHandles();
    FreeLibrary(library);
    return OpenHandles() - before;
}

} // namespace

int main()
{
    const long unloadingWithoutSlots = HandlesUnloadingChangesWithoutSlots();
    const std::size_t committedBefore = CommittedBytes();
    const HMODULE library = Load();

    char folder[MAX_PATH + 1];
    const DWORD folderLength = GetTempPathA(sizeof folder, folder);
    if (folderLength == 0 || folderLength > MAX_PATH) {
        std::printf("no temporary folder\n");
        return 2;
    }
    const auto createComputation = Export<decltype(&create_computation)>(library, "create_computation");
    const auto deleteComputation = Export<decltype(&delete_computation)>(library, "delete_computation");
    const ComputationHandle handle = createComputation(0, folder, folder);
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
    // A second handle, whose text is the empty recording's.
    const ComputationHandle empty = createComputation(1, folder, folder);
    if (empty == nullptr) {
        std::printf("no second handle\n");
        return 2;
    }

    // This thread fetches nothing, since anything the DLL kept for it could keep the
    // DLL loaded past FreeLibrary and hide a hang below; the fetches come from threads
    // of their own.
    const auto getJsonRecording = Export<decltype(&get_json_recording)>(library, "get_json_recording");
    Caller caller;
    caller.getJsonRecording = getJsonRecording;
    caller.handle = empty;
    Start(caller);
    if (FetchOn(caller) != "null") {
        Fail("the caller thread did not fetch the empty recording's text");
    }
    {
        // A thread that fetches the text and ends while the DLL stays: the next call,
        // from a thread that ends too, frees that text.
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
    }
    {
        // The ended thread's slot holds a handle to it; the call that frees the slot
        // closes it. The caller's own slot exists already, so the call adds none.
        Worker ended;
        ended.getJsonRecording = getJsonRecording;
        ended.handle = handle;
        RunToItsEnd(Fetch, &ended);
        const long withSlot = OpenHandles();
        FetchOn(caller);
        const long withoutSlot = OpenHandles();
        std::printf("open handles: %ld with an ended thread's slot, %ld after the next call\n", withSlot, withoutSlot);
        if (withoutSlot != withSlot - 1) {
            Fail("the call that frees an ended thread's slot does not close the slot's thread handle");
        }
    }
    {
        // The system may give an ended thread's id to a new thread once no handle keeps
        // the ended one. Its slot keeps it, so no new thread gets the id meanwhile; were
        // one to, the next call would still have to free the ended thread's text, and
        // the new thread would get a text of its own.
        Worker ended;
        ended.getJsonRecording = getJsonRecording;
        ended.handle = handle;
        RunToItsEnd(Fetch, &ended);
        Candidates candidates;
        candidates.target = ended.threadId;
        candidates.getJsonRecording = getJsonRecording;
        candidates.handle = empty;
        int started = 0;
        const HANDLE sameId = ThreadWithId(candidates, kThreadsForIdReuse, started);
        std::printf("%d threads started after a thread with a slot ended; %s\n", started,
                    sameId != nullptr ? "the last one got its id" : "none got its id");
        if (sameId != nullptr) {
            Fail("a new thread got the id of an ended thread that has a slot");
        }
        const std::size_t withText = CommittedBytes();
        FetchOn(caller);
        const std::size_t withoutText = CommittedBytes();
        if (withText < withoutText + kTextBytes / 2) {
            Fail("the next call keeps the text of an ended thread while a running thread has its id");
        }
        if (sameId != nullptr) {
            SetEvent(candidates.mayGoOn);
            WaitForSingleObject(sameId, INFINITE);
            CloseHandle(sameId);
            if (candidates.text != "null") {
                Fail("the thread with an ended thread's id did not get a text of its own");
            }
        }
        CloseHandle(candidates.found);
        CloseHandle(candidates.mayGoOn);
    }

    Worker worker;
    worker.getJsonRecording = getJsonRecording;
    worker.handle = handle;
    worker.fetched = NewEvent(true);
    worker.mayEnd = NewEvent(true);
    const HANDLE thread = NewThread(FetchThenWait, &worker);
    WaitForSingleObject(worker.fetched, INFINITE);
    if (!worker.wellFormed || worker.length < kTextBytes) {
        Fail("the thread did not fetch the whole recording text");
    }

    // At unload the DLL holds slots for the waiting thread and the caller thread, both
    // running, and for the thread that ended last; it closes their handles.
    Worker endedLast;
    endedLast.getJsonRecording = getJsonRecording;
    endedLast.handle = empty;
    RunToItsEnd(Fetch, &endedLast);
    constexpr long kSlotsAtUnload = 3;
    deleteComputation(empty);
    deleteComputation(handle);
    const long handlesBeforeUnload = OpenHandles();
    if (!FreeLibrary(library)) {
        Fail("FreeLibrary");
    }
    const long handlesAfterUnload = OpenHandles();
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
    std::printf("open handles: %ld before unloading, %ld after; %+ld when unloading with no slot\n",
                handlesBeforeUnload, handlesAfterUnload, unloadingWithoutSlots);
    if (handlesAfterUnload - handlesBeforeUnload != unloadingWithoutSlots - kSlotsAtUnload) {
        Fail("unloading does not close the thread handle of each of the DLL's slots");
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
    End(caller);
    if (failures != 0) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("the thread ended after the DLL was unloaded\n");
    return 0;
}
