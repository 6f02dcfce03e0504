/* The report library's call interface: the program loads libFerrox.so at run time and drives
 * one Word document through the five entry points, in this order: OpenWord_Tarvell, one
 * WirteInfo_Tarvell per summary row, BookMarks_Tarvell, one MG_DrawBMP per page picture,
 * ColseWord. The document stays inside the library between the calls (one per process).
 * Plain C, so the library and the program agree on the layout whatever compiles them. */
#ifndef TARVELL_REPORTLIB_FERROX_H
#define TARVELL_REPORTLIB_FERROX_H

#include <stddef.h>
#include <stdint.h>

#define FERROX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Strings are zero-terminated UTF-16 in the machine's byte order. A path is the file name's
 * bytes: valid UTF-8 as its characters, any other byte b as the lone surrogate U+DC00 + b. */
typedef uint16_t FerroxChar;

/* One summary row; lengths in m, wave speed in m/s. Depth comes before the exposed length. */
typedef struct WordRow {
    const FerroxChar* postNo;
    float totalLength;
    float embeddedDepth;
    float exposedLength;
    float waveSpeed;
} WordRow;

/* One page picture; the caller owns the pixels and may free them once MG_DrawBMP returns. */
typedef struct FerroxPage {
    int32_t width;
    int32_t height;
    int32_t stride;         /* in pixels */
    const uint32_t* pixels; /* 0xAARRGGBB, top row first; alpha is ignored (pages are opaque) */
} FerroxPage;

/* Starts a fresh document with the given title (null or empty: no title line). */
FERROX_API void OpenWord_Tarvell(const FerroxChar* title);
/* Appends one row to the summary table. */
FERROX_API void WirteInfo_Tarvell(const WordRow* row);
/* Marks the summary table with the bookmark "Summary". */
FERROX_API void BookMarks_Tarvell(void);
/* Appends one page picture on a page of its own. The pixels are read during the call, by the
 * calling thread and a few threads of the library's own, and not after it: the page is
 * compressed from what was read while the caller goes on. */
FERROX_API void MG_DrawBMP(const FerroxPage* page);
/* Writes the document as RTF to `path` (replacing
 * it in one step) and ends it. Nothing is written when the library lost a page to a failure of
 * its own (memory, temporary space) or when the path is not a regular file or a folder that
 * may be written. */
FERROX_API void ColseWord(const FerroxChar* path);

/* Outcome of the last ColseWord, for the operator: one of the FERROX_STATUS_ values. The reason
 * (UTF-8, empty when written complete) is copied into `buffer`, cut to `size` - 1 bytes at a
 * character boundary and zero-terminated; `buffer` may be null. Not one of the five calls:
 * look it up and do without when it is absent. */
FERROX_API int Ferrox_LastStatus(char* buffer, size_t size);

#define FERROX_STATUS_NONE (-1)    /* no ColseWord yet in this process */
#define FERROX_STATUS_FAILED 0     /* nothing written; the file at the path is as it was */
#define FERROX_STATUS_WRITTEN 1    /* written with every row and page */
#define FERROX_STATUS_INCOMPLETE 2 /* written, but pages handed unusable are missing */

/* Removes the temporary file of a document that ColseWord is writing, for a program ended by a
 * signal meanwhile. Async-signal-safe. Not one of the five calls: look it up and do without
 * when it is absent. */
FERROX_API void Ferrox_RemoveTemporaryFiles(void);

typedef void (*OpenWord_Tarvell_fn)(const FerroxChar*);
typedef void (*WirteInfo_Tarvell_fn)(const WordRow*);
typedef void (*BookMarks_Tarvell_fn)(void);
typedef void (*MG_DrawBMP_fn)(const FerroxPage*);
typedef void (*ColseWord_fn)(const FerroxChar*);
typedef int (*Ferrox_LastStatus_fn)(char*, size_t);
typedef void (*Ferrox_RemoveTemporaryFiles_fn)(void);

/* The calls of one loaded library, as looked up by the names below. */
typedef struct FerroxCalls {
    OpenWord_Tarvell_fn openWord;
    WirteInfo_Tarvell_fn writeInfo;
    BookMarks_Tarvell_fn bookMarks;
    MG_DrawBMP_fn drawBmp;
    ColseWord_fn closeWord;
    Ferrox_LastStatus_fn lastStatus;                     /* may be absent */
    Ferrox_RemoveTemporaryFiles_fn removeTemporaryFiles; /* may be absent */
} FerroxCalls;

/* The file and the names to look up. */
#define FERROX_LIBRARY_FILE "libFerrox.so"
#define FERROX_OPEN_WORD "OpenWord_Tarvell"
#define FERROX_WRITE_INFO "WirteInfo_Tarvell"
#define FERROX_BOOKMARKS "BookMarks_Tarvell"
#define FERROX_DRAW_BMP "MG_DrawBMP"
#define FERROX_CLOSE_WORD "ColseWord"
#define FERROX_LAST_STATUS "Ferrox_LastStatus"
#define FERROX_REMOVE_TEMPORARY_FILES "Ferrox_RemoveTemporaryFiles"

#ifdef __cplusplus
}
#endif

#endif
