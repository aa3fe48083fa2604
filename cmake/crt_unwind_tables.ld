/* Added to the linker's own script for every Windows program (-T with INSERT: nothing else of
   the default layout changes). The Windows build has no unwind tables of its own
   (-fno-exceptions -fno-asynchronous-unwind-tables) and links no unwinder; the C runtime's
   objects still bring theirs, about 3 KB that nothing reads, so they are dropped.

   The one reader there could be is crtbegin.o's frame registration: at start-up it hands the
   table list that begins at its own piece (__EH_FRAME_BEGIN__) to __register_frame_info, which
   only a libgcc DLL already loaded into the process would supply (the static one is not linked).
   That list must stay whole and end in the zero that crtend.o's piece starts with, so both
   pieces are kept; tests/pe/unwind_list.py checks the engine's. Structured exceptions (the
   fault guard, the crash handler) and the crash report's stack walk use no tables. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE(*crtbegin.o *crtend.o) *(.eh_frame) }
}
INSERT BEFORE .text;
