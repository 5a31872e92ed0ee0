#pragma once

// Mesa's software rasteriser compiles every shader variant the window draws with on its first
// frames, through LLVM's optimisation passes; without them the compiles of a launch with an empty
// shader cache take about half the time, and frames draw a few per cent slower. Mesa reads the
// choice (GALLIVM_PERF) once, as its driver starts; a choice of the user's own stays as it is.
class QuickShaderCompiles
{
public:
    // Call while the process has one thread: the environment may not change beside another
    // thread's reads.
    QuickShaderCompiles();
    // Takes the choice back out of the environment, so that no child (a browser opening a link)
    // inherits it: call once the driver has started. Also done on destruction.
    void driverStarted();
    ~QuickShaderCompiles();

    QuickShaderCompiles(const QuickShaderCompiles &) = delete;
    QuickShaderCompiles &operator=(const QuickShaderCompiles &) = delete;

private:
    bool m_chosen = false;
};
