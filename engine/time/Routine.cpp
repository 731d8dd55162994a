/*
 * Runs coroutines from the frame loop. Each started routine gets a record in a process-wide list,
 * holding its outermost frame, its innermost frame and what that one waits for. Awaitables write
 * the wait into the record; the resume passes compare it with the counters in Time and resume the
 * innermost frame directly. Awaiting another routine moves the innermost handle down, and the end
 * of the nested one moves it back up. Finished records are swept into a spare list at the end of a
 * pass.
 */
#include "engine/time/Routine.h"

#include <memory>
#include <vector>

#include "engine/core/AllocationCounter.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace stampede::engine {

// Held by unique_ptr because promises and passes keep raw pointers to a record while the list may
// grow. Destroying root frees the whole chain of nested frames; leaf only marks where to resume
// and equals root when nothing is nested.
struct RoutineTask {
    uint32_t id = 0;
    Component* owner = nullptr;
    Routine::Handle root;
    Routine::Handle leaf;
    WaitKind kind = WaitKind::None;
    double until = 0;
    int suspendFrame = 0;
    uint64_t suspendFixed = 0;
    std::function<bool()> predicate;
    bool done = false;
    bool stopRequested = false;
    bool running = false;
};

namespace {
struct SchedulerState {
    std::vector<std::unique_ptr<RoutineTask>> tasks;
    std::vector<std::unique_ptr<RoutineTask>> spare; // finished tasks kept for the next Start
    uint32_t nextId = 1;
};
SchedulerState& S() {
    static SchedulerState s;
    return s;
}

// Leaves the predicate in place until Compact, since it may be the very function that is stopping
// this task.
void DestroyFrames(RoutineTask& t) {
    if (t.root) t.root.destroy(); // destroys nested children through their promises
    t.root = {};
    t.leaf = {};
    t.done = true;
}

void Resume(RoutineTask& t) {
    // Checked again although Pass has just done so: a WaitUntil predicate runs in between and may
    // have stopped the task.
    if (t.done || t.stopRequested || !t.leaf) return;
    t.kind = WaitKind::None;
    t.predicate = nullptr;
    // While this is set, Stop only leaves a request, because a frame must not be destroyed while
    // it executes. The routine runs on to its next wait and is destroyed once resume returns.
    t.running = true;
    t.leaf.resume();
    t.running = false;
    if (t.stopRequested) DestroyFrames(t);
}

void Compact() {
    auto& v = S().tasks;
    auto& spare = S().spare;
    size_t kept = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i]->done && !v[i]->running) {
            *v[i] = RoutineTask{};
            spare.push_back(std::move(v[i]));
        } else {
            if (kept != i) v[kept] = std::move(v[i]);
            ++kept;
        }
    }
    v.resize(kept);
}

// Coroutine frames by size class of 64 bytes; bigger ones go straight to the heap. Where a sanitizer
// owns the allocator every frame is a plain allocation, so a use after the routine ended is caught.
bool PoolFrames() {
    // Decided once, so operator new and operator delete agree on where a frame came from.
    static const bool pool = AllocationCounter::Available();
    return pool;
}
constexpr std::size_t kFrameQuantum = 64;
constexpr std::size_t kFrameClasses = 32; // up to 2 KB
struct FreeFrame {
    FreeFrame* next;
};
thread_local FreeFrame* freeFrames[kFrameClasses] = {};

// Rounds up to whole quanta: 100 bytes give class 2, a 128-byte block. The largest pooled class is
// 31, 1984 bytes.
std::size_t FrameClass(std::size_t size) { return (size + kFrameQuantum - 1) / kFrameQuantum; }

template <class Ready> void Pass(Ready ready) {
    auto& v = S().tasks;
    // Routines started during the pass lie beyond n and have already run to their first wait. Each
    // entry is visited once, so a routine that waits again at once cannot spin here.
    const size_t n = v.size();
    for (size_t i = 0; i < n && i < v.size(); ++i) {
        RoutineTask& t = *v[i];
        if (!t.done && !t.stopRequested && ready(t)) Resume(t);
    }
    Compact();
}
} // namespace

Routine::promise_type::~promise_type() {
    if (child) child.destroy();
}

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = FrameClass(size);
    if (c >= kFrameClasses || !PoolFrames()) return ::operator new(size);
    if (FreeFrame* f = freeFrames[c]) {
        freeFrames[c] = f->next;
        return f;
    }
    return ::operator new(c * kFrameQuantum);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    if (!frame) return;
    const std::size_t c = FrameClass(size);
    if (c >= kFrameClasses || !PoolFrames()) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    // The link is written into the dead frame's own memory, and the block joins the list of the
    // thread that destroyed it.
    f->next = freeFrames[c];
    freeFrames[c] = f;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    RoutineTask* task = p.task;
    if (auto parent = p.parent) {
        // Unlinked first, or the parent's promise would later destroy this frame a second time.
        parent.promise().child = {};
        if (task) task->leaf = parent;
        h.destroy();
        return parent;
    }
    if (task) {
        task->done = true;
        // The frame is destroyed below, so a pending stop request must find no handle left to
        // destroy.
        task->leaf = {};
        task->root = {};
    }
    h.destroy();
    return std::noop_coroutine();
}

// Swallows the exception; control then reaches final_suspend, so an awaiting parent resumes as
// after a normal end.
void Routine::promise_type::unhandled_exception() { Log::Error("A timed routine threw an exception and was stopped"); }

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    // Emptying h_ hands the frame over to the parent's promise. Returning the child starts it at
    // once instead of at the next pass.
    Handle child = std::exchange(h_, {});
    auto& cp = child.promise();
    cp.task = parent.promise().task;
    cp.parent = parent;
    parent.promise().child = child;
    if (cp.task) cp.task->leaf = child;
    return child;
}

void SetRoutineWait(RoutineTask* task, WaitKind kind, double until) {
    if (!task) return;
    task->kind = kind;
    task->until = until;
    task->suspendFrame = Time::frameCount;
    task->suspendFixed = Time::fixedStepCount;
}

void SetRoutineWaitUntil(RoutineTask* task, std::function<bool()> predicate) {
    if (!task) return;
    SetRoutineWait(task, WaitKind::Until, 0);
    task->predicate = std::move(predicate);
}

void WaitForSeconds::await_suspend(Routine::Handle h) noexcept {
    // At time 12.0 a wait of 0.5 ends in the first ResumeUpdate that sees 12.5 or more.
    SetRoutineWait(h.promise().task, WaitKind::Seconds, Time::time + double(seconds));
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) noexcept {
    SetRoutineWait(h.promise().task, WaitKind::Realtime, Time::realtimeSinceStartup + double(seconds));
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (routine.empty()) return {};
    auto& spare = S().spare;
    std::unique_ptr<RoutineTask> task;
    if (!spare.empty()) {
        task = std::move(spare.back());
        spare.pop_back();
    } else {
        task = std::make_unique<RoutineTask>();
    }
    RoutineTask* t = task.get();
    t->id = S().nextId++;
    // Id 0 marks an invalid handle, so the counter skips it on wrapping.
    if (S().nextId == 0) S().nextId = 1;
    t->owner = owner;
    t->root = routine.Release();
    t->root.promise().task = t;
    t->leaf = t->root;
    S().tasks.push_back(std::move(task));
    // Runs at once up to its first wait, like any engine's coroutine start.
    Resume(*t);
    // A routine that never waited is already done here; its record stays listed until a pass
    // compacts, so IsRunning reports false.
    return {t->id};
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!handle) return;
    for (auto& t : S().tasks) {
        if (t->id != handle.id || t->done) continue;
        if (t->running) t->stopRequested = true;
        else DestroyFrames(*t);
        return;
    }
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    for (auto& t : S().tasks) {
        if (t->owner != owner || t->done) continue;
        if (t->running) t->stopRequested = true;
        else DestroyFrames(*t);
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) {
    for (auto& t : S().tasks)
        if (t->id == handle.id) return !t->done && !t->stopRequested;
    return false;
}

void RoutineScheduler::ResumeAfterPhysicsStep() {
    // The count must have grown since the wait began: suspended at step 7, it resumes at 8 or
    // later.
    Pass([](RoutineTask& t) { return t.kind == WaitKind::FixedUpdate && Time::fixedStepCount > t.suspendFixed; });
}

void RoutineScheduler::ResumeUpdate() {
    Pass([](RoutineTask& t) {
        if (t.suspendFrame >= Time::frameCount) return false; // never resumes in the frame it waited in
        switch (t.kind) {
        case WaitKind::NextFrame: return true;
        case WaitKind::Seconds: return Time::time >= t.until;
        case WaitKind::Realtime: return Time::realtimeSinceStartup >= t.until;
        case WaitKind::Until: return !t.predicate || t.predicate();
        default: return false;
        }
    });
}

void RoutineScheduler::ResumeEndOfFrame() {
    Pass([](RoutineTask& t) { return t.kind == WaitKind::EndOfFrame; });
}

size_t RoutineScheduler::Count() {
    size_t n = 0;
    for (auto& t : S().tasks) n += !t->done;
    return n;
}

// The id counter is kept, so handles from before do not match routines started afterwards.
void RoutineScheduler::Clear() {
    auto& v = S().tasks;
    for (auto& t : v)
        if (!t->done) DestroyFrames(*t);
    v.clear();
    S().spare.clear();
}

} // namespace stampede::engine
