/*
 * Prints the tool's help from one table of commands and a set of shared paragraphs. A command's
 * own text stands in kCommands; what several commands have in common is kept once and added by
 * PrintCommandHelp, which asks small functions whether the command's name belongs to a group. The
 * general usage and the general help walk the same table, so a new entry shows up in both without
 * further work, while its place in the groups has to be set by hand. Help that was asked for goes
 * to standard output; the short usage texts go to the stream the caller names.
 */
#include "tools/cli/help.h"

#include <cstdio>

#include "tools/commands/read_mode.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/image.h"
#include "tools/images/quantize.h"
#include "tools/images/transparency.h"

namespace {

// One command as the help knows it. The four texts are printed by different functions with
// different text around them, so each has its own rule about how it begins and ends.
struct CommandHelp {
    // Compared exactly, capitals included. The group functions below test for the same words, so a
    // command renamed only here loses its shared sections without any error.
    const char* name;
    // Printed behind "usage: ", which is 7 characters long, so the further lines of a long usage
    // begin with 7 spaces to stand under the first. It has no newline at its end, because both
    // functions that print it add one.
    const char* usage;
    // Has neither a full stop nor a newline: the list of commands shows it bare, and
    // PrintCommandHelp puts the full stop behind it.
    const char* summary;
    // Has to end in a newline, since the next section is printed straight after it. Where there is
    // a list of options it comes last, so that shared option texts printed next carry the list on.
    const char* details;
};

// Printed in the general help and for the commands ReadsImages names, so the wording has to fit
// create as well as the edits that take one image. That is why the first sentence tells the two
// uses of an animated GIF apart.
constexpr const char* kImagesText =
    "Images are PNG or GIF files; an animated GIF gives one page a frame to create, and its\n"
    "first frame to the other commands. A palettised PNG is taken as it is: its indices, and\n"
    "its palette padded with black entries to 256 colours. An image of another size than the\n"
    "animation's is scaled to the animation's size (by the kernel, as the filter module\n"
    "scales a page it saves); a note says so.\n"
    "  --background RRGGBB   the colour transparent pixels are laid over (default 000000)\n";

// Ends the help of each command and stands in the general help too, so a sentence here has to hold
// for all commands or name the ones it means, as the lists of commands that take '-' do. A command
// that starts to read or write a stream has to be added to those lists by hand. The numbers, such
// as the 5 seconds of --wait and the 65535 a side, are plain text as well: nothing ties them to
// the code that applies them, so the two have to be changed together.
constexpr const char* kCommonText =
    "Standard output carries only data (what info prints, images written to -); notes,\n"
    "summaries of what was done and failures go to standard error. Every command takes\n"
    "--quiet (-q), which prints nothing on success: no notes, no summary, no progress;\n"
    "failures are still reported. Progress is shown only when standard error is a terminal.\n"
    "Every command takes --force-format, which writes the format the command writes under an\n"
    "output name whose extension says another one (without it such a name is refused).\n"
    "A file the tool writes appears only when complete: it is written under a temporary name\n"
    "in the same folder and renamed into place, and an existing one replaced is noted. A\n"
    "symbolic link is followed: the file it names is replaced and the link stays. A device, a\n"
    "FIFO or a socket is written through, never replaced; it is opened for writing only.\n"
    "Standard input and output: FILE '-' reads standard input (copied to $TMPDIR first, the\n"
    "copy removed however the command ends) in info, check, export, gif, webp, sheet, stamp,\n"
    "convert, audio, and pack and repair FILE OUT, as is a FIFO or a <(command);\n"
    "OUT '-' writes standard output in gif, webp, sheet, stamp, export --pages N, create,\n"
    "convert, pack, repair and audio. A terminal is refused as either.\n"
    "Several flic commands can use one FLIC file at once: an edit holds the file's lock until\n"
    "it is done, and a command that reads pages holds a shared lock while it reads, so edits\n"
    "take turns and readers see one version. A command waits for another's lock:\n"
    "  --wait SECONDS   how long to wait (default 5; 0 does not wait); then 'is being edited\n"
    "                   by another process' and exit status 1\n"
    "A reader whose file is replaced by a program that takes no lock starts again once, then\n"
    "fails with 'changed while reading'. Edits refuse a file whose records do not lie whole\n"
    "inside it ('flic check' says what is wrong), and remove the copies that killed edits left.\n"
    "Images and animations larger than 65535 a side or 16777216 pixels (4096 x 4096) are\n"
    "refused from their headers.\n";

// The order here is the order in which the general usage and the general help list the commands.
// Defaults and limits in the details are written out by hand, so they have to follow the commands
// when those change. The example in the gif entry can be checked on paper: pages of 44 ms end at
// 44, 88, 132, 176 and 220 ms, which round down to 4, 8, 13, 17 and 22 hundredths, and the steps
// between these are the 4, 4, 5, 4, 5 of the text.
const CommandHelp kCommands[] = {
    {"info", "flic info FILE... [--json]",
     "show what the module reports about each FILE and list its records",
     "Prints the format, picture size, depth, page count, frame delay with frames a second\n"
     "(for FLI files from the stored 1/70 s), the duration, the file size, whether page 1 has\n"
     "a postage stamp and the chunk kinds the frames use with how many of each, then one line\n"
     "per record of the file: its index (the\n"
     "frame index the module counts), the page it holds, its offset, its type (FRAME, PREFIX\n"
     "or the type in hex), its size, and for frames each chunk's type and size. Records in\n"
     "front of the first frame are listed with index '-'; the record after the last page is\n"
     "listed as the closing frame when the file has one. A truncated file stops the list with\n"
     "a message and exit status 1. Several files are shown one after the other, each from its\n"
     "'file' line, apart by a blank line; the exit status is the worst of them.\n"
     "  --json        only the facts, as one JSON object (file, format, width, height, depth,\n"
     "                pages, delay_ms, fps, duration_s, delay_70ths (FLI files; null for FLC),\n"
     "                file_size, stamp, chunks (kind: count), compression (the module's\n"
     "                text)); for several files a JSON array of them\n"},
    {"export",
     "flic export FILE OUTDIR [--pages A-B] [--force] [--transparent INDEX] [--jobs N]\n"
     "       | flic export FILE - --pages N",
     "write pages of FILE as palettised PNGs",
     "Decodes the pages through the filter module, stepping forward through the animation,\n"
     "encodes them on several threads and writes each, in page order, as an 8-bit\n"
     "palettised PNG with the page's own 256 colours, named\n"
     "OUTDIR/page-0001.png, page-0002.png, ... OUTDIR is created when missing. A folder that\n"
     "already holds page-NNNN.png files is refused, so that pages of two animations are never\n"
     "mixed; an OUTDIR named like an image file (out.png, out.gif) is refused too.\n"
     "OUTDIR '-' writes the one page --pages N names to standard output as a PNG.\n"
     "A deep-colour FLC file (15, 16 or 24 bits), which the module refuses, is read over\n"
     "the format core and its pages are written as RGB PNGs.\n"
     "  --pages A-B   only pages A to B (1-based, inclusive); --pages A for one page\n"
     "  --force       first remove the page-NNNN.png files already in OUTDIR\n"
     "  --jobs N      encode on N threads (1 to 256; default: the number of cores)\n"},
    {"gif",
     "flic gif FILE OUT.gif [--pages A-B] [--loop N] [--transparent INDEX]\n"
     "       [--jobs N]",
     "write FILE as an animated GIF",
     "The pages become GIF frames showing the same colours, made as small as giflib's\n"
     "compression allows: the global colour table holds only the colours the pages use (those\n"
     "that change most often first), a frame gets a local table only when the global one lacks\n"
     "a colour it draws, each frame stores only the rectangle in which the page differs from\n"
     "what is already shown, and pixels there that are already shown become the transparent\n"
     "index when that compresses better. A page that repeats the one before adds its time to\n"
     "that frame instead of becoming one. Frame delays are GIF hundredths of a second chosen so\n"
     "that the animation's running time after every frame is the file's own (pages x the\n"
     "file's delay, in milliseconds in FLC files, 1/70 s in FLI files) rounded down to the\n"
     "hundredth, as every delay is: 44 ms pages give 4, 4, 5, 4, 5 ... hundredths. No delay\n"
     "is under 2 hundredths, since browsers play 0 and 1 as 10. Written with giflib; the\n"
     "pages are decoded in order and the frames compressed on several threads, the file the\n"
     "same byte for byte whatever their number.\n"
     "  --pages A-B   only pages A to B\n"
     "  --loop N      play N times (1: once); 0, the default, loops for ever\n"
     "  --jobs N      compress frames on N threads (1 to 256; default: the number of cores)\n"},
    {"webp",
     "flic webp FILE OUT.webp [--pages A-B] [--loop N] [--lossy Q] [--transparent INDEX]\n"
     "       [--jobs N]",
     "write FILE as an animated WebP",
     "The pages become frames of an animated WebP made with libwebp's animation encoder,\n"
     "lossless unless --lossy is given, so that every pixel comes back as the page shows it.\n"
     "Each page starts at the file's own running time in milliseconds (1/70 s pages of FLI\n"
     "files alternate 14 and 15 ms), so the delays never drift; a page that repeats the one\n"
     "before lengthens that frame. A single page is written as a still WebP picture. The\n"
     "pages' pictures are made on several threads; the encoder takes them in order on one,\n"
     "as it chooses each frame against those before it.\n"
     "  --pages A-B   only pages A to B\n"
     "  --loop N      play N times; 0, the default, loops for ever\n"
     "  --lossy Q     lossy frames of quality Q, 0 to 100 (smaller, no longer exact)\n"
     "  --jobs N      make pictures on N threads (1 to 256; default: the number of cores)\n"},
    {"sheet",
     "flic sheet FILE OUT.png [--columns N] [--pages A-B] [--width PX]\n"
     "       [--transparent INDEX] [--jobs N]",
     "write every page as a labelled thumbnail in one picture",
     "A contact sheet: the pages in order, left to right and top to bottom, each scaled down\n"
     "to a thumbnail (each thumbnail pixel the average of the page pixels it covers) with its\n"
     "page number below it. Written as an RGB PNG.\n"
     "  --columns N   thumbnails a row (default 8)\n"
     "  --pages A-B   only pages A to B\n"
     "  --width PX    thumbnail width, never more than the page's (default 160)\n"
     "  --jobs N      draw thumbnails on N threads (1 to 256; default: the number of cores)\n"},
    {"check", "flic check FILE... [--time]",
     "decode every page of each FILE and report what decoding passed over",
     "Probes each FILE through the filter module, then decodes every frame once, in order, with\n"
     "the module's own reader and decoders, and reports, with page and offset, what decoding\n"
     "passed over: a payload running past its row or the picture, a chunk past its\n"
     "record, a record past the end of the file, fewer records than frames; and notes no\n"
     "closing frame, and records standing after the closing frame (their count and offsets),\n"
     "which are no pages. Every line names its file. Exit status 0 for a clean file; 1 for a\n"
     "damaged one or a page that does not decode, naming 'flic repair'; for several files the\n"
     "worst of them.\n"
     "  --time        also print how many pages per second were decoded\n"},
    {"stamp", "flic stamp FILE OUT.png | flic stamp --to DIR FILE...",
     "write the postage stamp of FILE's first frame as a PNG",
     "Reads the postage stamp (thumbnail) of the first frame through the filter module and\n"
     "writes it as a palettised PNG with the 216-colour cube palette of stamps. A file without\n"
     "a stamp gives 'no postage stamp in the first frame' and exit status 1. OUT.png is never\n"
     "a FLIC file or the input: such a name is refused.\n"
     "  --to DIR      write the stamp of each FILE as DIR/NAME.png (NAME.flc's NAME); the exit\n"
     "                status is the worst of them\n"},
    {"create",
     "flic create OUT.flc|OUT.fli IMAGE... [--stamp] [--speed MS | --fps N] [--timing first]\n"
     "       [--palette shared|per-frame] [--dither | --no-dither] [--quality N]\n"
     "       [--background RRGGBB] [--transparent RRGGBB|INDEX] [--chunks standard|any]",
     "make a new FLC (or FLI) animation from images",
     "The first image becomes page 1 of a new file and sets the size; the others follow in\n"
     "order. An animated GIF gives every frame as browsers show it (each drawn over what the\n"
     "frames before left, after their disposal). Each page is written as the smallest frame\n"
     "that gives it (see 'flic pack'). Pages that do not all carry one palette are given one\n"
     "palette together (exactly, when their colours all fit it), so that unchanged pixels\n"
     "keep their index and frames stay small; the images are then read twice. A name ending\n"
     "in .fli makes an FLI file: at most 320 x 200, colours of six bits (a note says when\n"
     "colours lose their two low bits), no postage stamp. An existing OUT is replaced only\n"
     "once the new file is whole. Without --speed or --fps the delay is the GIF's or 70 ms.\n"
     "GIF frames of different delays keep them: the file's delay is the\n"
     "greatest step that divides them all and a longer frame is repeated as empty frames, so\n"
     "that every player shows each frame for its time; when that would make more than 4000\n"
     "pages, the first longer step that fits is used, each frame starting on the page nearest\n"
     "its time.\n"
     "  --stamp       give page 1 a postage stamp made from the first image (FLC only)\n"
     "  --palette M   'shared' (the default): one palette for the pages as above;\n"
     "                'per-frame': each page reduced on its own, with its own palette\n"
     "  --dither      remap every reduced page with Floyd-Steinberg dithering; by default\n"
     "                page 1 and pages that change in most of their pixels are dithered,\n"
     "                and on the others the pixels that changed take their nearest colours\n"
     "  --no-dither   remap them onto the nearest colours: smoother pages, smaller frames\n"
     "  --quality N   libimagequant's target quality, 1 to 100 (default 70, a root mean\n"
     "                square error of about 2 to 3); lower values let it use fewer colours,\n"
     "                which pack into smaller frames, 100 uses as many as help\n"
     "  --chunks SET  the chunks the file may hold, as 'flic pack' says\n"},
    {"convert", "flic convert IN OUT.flc|OUT.fli [--chunks standard|any]",
     "copy an animation (FLI or FLC) into a new FLC or FLI file",
     "Reads every page of IN through the filter module and writes them compactly (as 'flic\n"
     "pack' does) into a new file, FLI when OUT ends in .fli and FLC otherwise, with the same\n"
     "delay and, in an FLC file when IN has one, a postage stamp. An FLI file holds pictures\n"
     "of at most 320 x 200; larger ones are refused.\n"
     "  --chunks SET  the chunks the file may hold, as 'flic pack' says\n"},
    {"pack", "flic pack FILE [OUT] [--chunks standard|any]",
     "rewrite an animation as compactly as the format allows",
     "Reads every page of FILE through the filter module and writes the animation again, in\n"
     "its own format (FLI or FLC), with its delay and postage stamp: each frame is the\n"
     "smallest of an empty frame (unchanged page), a line delta against the page before\n"
     "(DELTA_FLC in FLC files, DELTA_FLI in FLI files), BYTE_RUN (all-black pages too), and\n"
     "FLI_COPY where the width\n"
     "is a multiple of 4 (some readers expect wider FLI_COPY rows); colours only where they\n"
     "change, and only the entries that do. A closing frame leads back to page 1. Without\n"
     "OUT, FILE is replaced as the edits replace it (a copy beside it, renamed over it when\n"
     "complete); with OUT, a new file is written. Packing a packed file gives the same bytes.\n"
     "An FLI file whose colours come in COLOR_256 chunks of 8 bits keeps them so (here, in\n"
     "convert to FLI and in the edits that write an FLI file again); other FLI output has\n"
     "COLOR_64.\n"
     "  --chunks SET  'standard' (the default): only the chunks the format's own tools put\n"
     "                into the file's type, which is all the small players in game engines\n"
     "                decode; 'any': also DELTA_FLI in FLC files where it is smaller, which\n"
     "                ffmpeg, Pillow and the filter module read, others may not\n"},
    {"repair", "flic repair FILE | flic repair IN OUT",
     "write every page that can be read into a clean file",
     "Reads FILE (or IN) leniently, as the reading commands do by default, and writes every\n"
     "page it gives with the standard chunks of 'flic pack', in the file's own format, with\n"
     "the header's page count true and a closing frame. Chunks of unknown types, pages the\n"
     "file lacks or holds only in part, records the reader refuses and sound records are left\n"
     "out, and the notes and the summary say so. Without OUT, FILE is replaced as the edits\n"
     "replace it (locked, on a copy renamed over it when complete), damaged or not; with OUT,\n"
     "a new file is written. Only a file of which not even page 1 can be read is refused.\n"},
    {"audio", "flic audio FILE OUT.wav", "write the sound between FILE's frames as a WAV file",
     "X-COM's animations carry their sound in records between the frames: 8-bit unsigned\n"
     "samples, one channel, 22050 a second, each record's samples behind a header of 16\n"
     "bytes. Every sound record, in file order, goes into one WAV file (written with\n"
     "libsndfile); 'flic info' says whether a file has any. A file without sound records is\n"
     "refused.\n"},
    {"append", "flic append FILE IMAGE [--in-place]", "add IMAGE as a new last page of FILE",
     "Appends the image after the last page of an existing file. An FLI file, which the\n"
     "filter module does not change, is written again with the image as its last page (as\n"
     "'flic pack' writes; --in-place does not apply); so are insert and replace.\n"},
    {"insert", "flic insert FILE PAGE IMAGE [--stamp] [--in-place]",
     "insert IMAGE before page PAGE of FILE",
     "Inserts the image so that it becomes page PAGE; the old page PAGE and all after it move\n"
     "back by one. PAGE may be one past the last page, which appends. Inserting before page 1\n"
     "removes the old first page's postage stamp.\n"
     "  --stamp       give the new page 1 a postage stamp (only when PAGE is 1)\n"},
    {"replace", "flic replace FILE PAGE IMAGE [--stamp] [--in-place]",
     "replace page PAGE of FILE with IMAGE",
     "Replaces the picture and colours of one page; the other pages keep theirs.\n"
     "  --stamp       give the new page 1 a postage stamp (only when PAGE is 1)\n"},
    {"delete", "flic delete FILE PAGE [--in-place]", "remove page PAGE from FILE",
     "Removes one page; the page after it is stored again as a complete picture, so every\n"
     "other page keeps its picture.\n"},
    {"speed", "flic speed FILE MS [--in-place] | flic speed FILE --fps N [--in-place]",
     "set the delay between frames of FILE",
     "Writes the delay into the file's header (in an FLI file, the nearest 1/70 s). Delays of\n"
     "0 and over 2000 ms are refused: players then pick their own speed or refuse the file.\n"},
    {"demo-frames", "flic demo-frames OUTDIR [--frames N] [--variant]",
     "write the frames of the demonstration animation as PNGs",
     "Draws the frames scripts/demo.sh makes its animations from, so that the demo needs no\n"
     "file from outside: shapes moving over a gradient whose colours drift, 320 x 200, written\n"
     "as palettised PNGs OUTDIR/frame-0001.png, ... (OUTDIR is created when missing).\n"
     "  --frames N    how many frames (1 to 4000, default 48)\n"
     "  --variant     frames with a cross over the picture, named extra-NNNN.png, for edits\n"},
};

// Gives a pointer into the static table, so the caller owns nothing and may keep it; null stands
// for an unknown name, which both callers test before they use a field. The search is linear and
// the first match wins, so a second entry of the same name would be listed but never found.
const CommandHelp* Find(const std::string& name) {
    for (const CommandHelp& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// The commands with an IMAGE argument, which get the paragraphs on image files, colour reduction
// and transparency. The groups may overlap: append, insert and replace are in EditsInPlace as
// well, and create is in SetsDelay, so their help collects the sections of both.
bool ReadsImages(const std::string& name) {
    return name == "create" || name == "append" || name == "insert" || name == "replace";
}

// The commands whose usage names "--transparent INDEX" while their details leave it out;
// PrintCommandHelp adds kTransparentIndexText for them. What counts is that option, not the kind
// of output: stamp and demo-frames write PNGs too but do not take it, so they are not listed.
bool WritesImages(const std::string& name) {
    return name == "gif" || name == "webp" || name == "export" || name == "sheet";
}

// These two accept a frame delay, in milliseconds or as --fps, and share one text about it. The
// other commands get no delay section.
bool SetsDelay(const std::string& name) {
    return name == "create" || name == "speed";
}

// The commands that get kLenientText and kStrictText. repair reads leniently as well, but its
// details say so in their own words, and check is there to report damage, so neither belongs here.
bool ReadsLeniently(const std::string& name) {
    return name == "info" || name == "export" || name == "gif" || name == "webp" ||
           name == "sheet" || name == "convert" || name == "pack";
}

// Speaks of FILE in general and of exit status 0 "when pages were written", so a command added to
// ReadsLeniently should fit both. It ends in a newline because kStrictText follows it directly.
constexpr const char* kLenientText =
    "FILE is read leniently: a chunk of a type the reader does not know is passed over (its\n"
    "frame shows the chunks it knows), a file that ends inside a record gives the pages\n"
    "before it, sound records between the frames are stepped over, and a payload that ends\n"
    "early keeps what it drew; a note says once what was passed over, and the exit status is\n"
    "0 when pages were written ('flic check' still reports such a file as damaged).\n";

// The commands whose usage offers --in-place. pack and repair also replace FILE when no OUT is
// given, but they do not take that option and describe the replacement in their details, so
// listing them here would promise an option their usage does not have.
bool EditsInPlace(const std::string& name) {
    return name == "append" || name == "insert" || name == "replace" || name == "delete" ||
           name == "speed";
}

// Describes how an edit is made without --in-place, so it is printed after kInPlaceText and only
// together with it.
constexpr const char* kEditText =
    "The edit is made on a copy beside FILE, flushed to disk and renamed over FILE when\n"
    "complete, so that a failed or interrupted edit leaves FILE as it was.\n";

}  // namespace

// The short form, for a caller that picks the stream: a heading and the bare command names on one
// line. Each name brings its own leading space, so the heading ends at the colon and the newline
// comes after the loop.
void PrintGeneralUsage(std::FILE* to) {
    std::fprintf(to, "usage: flic COMMAND ARGUMENTS...   (flic --help for more)\ncommands:");
    for (const CommandHelp& c : kCommands) std::fprintf(to, " %s", c.name);
    std::fprintf(to, "\n");
}

// The long form, written to standard output with no choice of stream. It has three parts: what the
// tool is, the table of commands, then the shared paragraphs and the exit statuses.
void PrintGeneralHelp() {
    // This text is itself the format string, so a percent sign added to it would have to be
    // doubled. The shared paragraphs are passed as arguments to "%s" and need no such care.
    std::printf(
        "usage: flic COMMAND ARGUMENTS...\n"
        "Reads and writes FLIC animations (FLI and FLC files) through the filter module\n"
        "libflicfilter.so, loaded from the directory of this program or from ../lib beside\n"
        "it. Files are written as FLC with 8 bits per pixel, or FLI where asked; pages are\n"
        "numbered from 1.\n\n"
        "commands:\n");
    // The column is 11 wide because the longest name, "demo-frames", has 11 characters; "info" is
    // filled up with 7 spaces, and one more separates it from its summary. A longer name would not
    // be cut but would push its own summary out of line, so the width has to grow with it.
    for (const CommandHelp& c : kCommands) std::printf("  %-11s %s\n", c.name, c.summary);
    // The four "%s" take the paragraphs in the order given. kCommonText and kImagesText end in a
    // newline, so the newline between two of them shows as a blank line.
    std::printf(
        "\n'flic COMMAND --help' describes a command and its options.\n"
        "'flic --version' prints the version.\n\n%s\n%s\n%s\n%s",
        kCommonText, kImagesText, kQuantizeMethod, kTransparencyRule);
    // Repeats kExitOk, kExitFailure and kExitUsage of report.h in words, so the three numbers have
    // to be kept the same in both places.
    std::printf(
        "\nexit status: 0 on success, 1 when an operation fails (the message names the file,\n"
        "what went wrong and the module's result code), 2 for a wrong command line.\n");
}

// Returns false and prints nothing for an unknown command, so that the caller can report it.
// Otherwise the sections come in a fixed order, from the command's own text to the most general.
// For "insert" that is usage, summary and details, then the --in-place and edit texts, then the
// three image paragraphs, then the common text; the tests for a delay, written images and lenient
// reading are false and add nothing.
bool PrintCommandHelp(const std::string& command) {
    const CommandHelp* c = Find(command);
    if (c == nullptr) return false;
    std::printf("usage: %s\n%s.\n\n%s", c->usage, c->summary, c->details);
    // The option texts come directly after the details, with no blank line in front, so that for a
    // command such as create they continue the list its details end with. A paragraph printed
    // before them would break that list in two.
    if (SetsDelay(command)) std::printf("%s", kDelayOptionsText);
    // Both texts concern create alone, so the name is tested here and there is no group function
    // for it.
    if (command == "create") std::printf("%s%s", kTimingOptionText, kTransparentKeyText);
    if (WritesImages(command)) std::printf("%s", kTransparentIndexText);
    if (EditsInPlace(command)) std::printf("%s\n%s", kInPlaceText, kEditText);
    // From here on the sections are paragraphs and not options, so each one starts with a newline
    // that sets it apart from the text above.
    if (ReadsLeniently(command)) std::printf("\n%s%s", kLenientText, kStrictText);
    if (ReadsImages(command)) {
        std::printf("\n%s\n%s\n%s", kImagesText, kQuantizeMethod, kTransparencyRule);
    }
    // Has no condition: whichever sections came before, the help ends with the rules all commands
    // share.
    std::printf("\n%s", kCommonText);
    return true;
}

// Has the parameters SetUsagePrinter asks for, so UsageError can call it right after its own
// message, on the same stream. It stays short so that the message above it remains in view, and
// points to the full help instead.
void PrintCommandUsage(const std::string& command, std::FILE* to) {
    const CommandHelp* c = Find(command);
    // An unknown command has no usage to show; nothing is printed, and the caller's message stands
    // alone.
    if (c == nullptr) return;
    // For "delete" this gives "usage: flic delete FILE PAGE [--in-place]" and, on the next line,
    // "(see 'flic delete --help')".
    std::fprintf(to, "usage: %s\n(see 'flic %s --help')\n", c->usage, command.c_str());
}
