#pragma once

namespace platform {

// Gives the system back memory the process holds but no longer uses: the heap's free pages, which
// glibc's malloc keeps for reuse (so a closed page's memory stayed in the process), and the pages
// of font files read for glyphs the glyph cache already holds. On Windows the heap gives free
// pages back by itself and mapped files do not count to the process's own memory: nothing to do.
void releaseUnusedMemory();

} // namespace platform
