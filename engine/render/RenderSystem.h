#pragma once
// Draws every frame (never in headless runs): for each camera in depth order the sky gradient, opaque
// meshes grouped by mesh and material and drawn instanced (a crowd costs a fixed number of draw calls
// per mesh and material, not one per character), blob shadows in one call, transparent meshes back to
// front, then particles (see ParticleRenderer); then every canvas. Screenshots read the finished frame
// before it is shown.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"

namespace stampede::engine {

class Window;

struct RenderStats {
    int drawCalls = 0;   // every glDraw call of the frame, UI and sky included
    int meshBatches = 0; // instanced mesh draws
    int instances = 0;   // mesh pieces drawn
    int culled = 0;      // pieces outside every camera
    int blobShadows = 0;
    int particleBatches = 0; // instanced particle draws
    int particles = 0;       // particles drawn
    int uiDrawCalls = 0;
    int triangles = 0;
    // Heap allocations made inside GL draw calls and cameras' clears: the driver's own (a software
    // rasteriser compiling a pipeline variant it has not seen), apart from the engine's.
    uint64_t driverAllocations = 0;
    // Shader programs compiled and linked in this frame (the canvas one is built with the renderer).
    int programsLinked = 0;
    // Invisible draws made this frame so the driver compiles a program's pipeline for a state, vertex
    // layout or kind of picture before anything visible needs it.
    int pipelinesWarmed = 0;
};

class RenderSystem : public EngineSystem {
public:
    // Uses the current window when none is given; registers with the current engine.
    explicit RenderSystem(Window* window = nullptr);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    static RenderSystem* Get() { return current_; }

    void Render() override;
    // False when a shader could not be built (the reason was logged); nothing is drawn then. The canvas
    // program is built here; the programs of 3-D scenes on the second frame, or on the first frame that
    // draws a scene, so a first screen of canvases shows sooner.
    bool ok() const;
    const RenderStats& stats() const { return stats_; }

    // Writes the next rendered frame to a PNG file.
    void RequestScreenshot(std::string file);
    bool screenshotPending() const { return !screenshotFile_.empty(); }
    // Whether the last requested screenshot was written (waits for its file to be written).
    bool lastScreenshotWritten();
    // Keeps the next rendered frame's pixels for TakeCapture.
    void CaptureNextFrame() { captureNext_ = true; }
    // The captured frame as RGBA rows from the top; false when nothing was captured.
    bool TakeCapture(std::vector<uint8_t>& rgba, int& width, int& height);

    // The share of the screen's resolution the cameras draw at (0.25..1). Below 1 the 3-D scene is drawn
    // into a smaller target and stretched onto the screen, and the canvases are drawn sharp over it. 1
    // keeps the full look. Saves fill rate on a GPU; on llvmpipe the stretch (a full-screen textured pass
    // that also splits the frame in two) cost more than it saved at 540x960 with 300 runners.
    float renderScale = 1.0f;
    bool swapBuffers = true;
    // When the last frame was handed to the window (its swap, or its end without one).
    std::chrono::steady_clock::time_point lastPresented() const { return presented_; }
    bool finishEachFrame = false; // wait for the GPU each frame (benchmarks)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Window* window_;
    RenderStats stats_;
    std::string screenshotFile_;
    bool screenshotWritten_ = false;
    // The screenshot being packed and written on its own thread.
    std::thread writer_;
    bool writing_ = false;
    std::string writingFile_;
    bool writtenOk_ = false;
    void FinishScreenshot();
    bool captureNext_ = false;
    std::vector<uint8_t> capture_;
    std::chrono::steady_clock::time_point presented_{};
    int captureW_ = 0, captureH_ = 0;
    static inline RenderSystem* current_ = nullptr;
};

} // namespace stampede::engine
