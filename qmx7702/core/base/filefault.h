#pragma once
// Why one of the program's own files could not be read, and the one message that says so with
// the file's name and folder.
#include <cstdint>
#include <string>

enum class TFileFault : std::uint8_t {
    None,
    ReadOnly,     // refused: the program does not open a file it could not save again
    NotReadable,  // missing, or no permission to read
    Empty,
    OtherKind,     // not a file of the kind asked for
    NewerVersion,  // written by a newer version of the program
    CutOff,        // ends before its data do
    Damaged,       // holds data that cannot be read
};

// Assigns the data file and opens it for reading; None when it is open and has bytes to read.
TFileFault OpenDataFileForReading(const std::string& path);
// The fault of a read that failed at the data file's current position: the file was cut off when
// the read ran into its end, else it is damaged. Asked before the data file is closed.
TFileFault FailedReadFault();

// The reason alone, as the file dialog's preview shows it. otherKind is the text for a file of
// another kind, which names the kind asked for.
std::string FileFaultReason(TFileFault fault, const std::string& otherKind);
// "Error in opening file!", the file's name and folder, then the reason.
std::string FileFaultMessage(const std::string& path, TFileFault fault, const std::string& otherKind);
// The text with its first two "%s" replaced by the file's name and its folder. The text comes
// from a language file: the values go in by hand, never through printf.
std::string FillFileAndFolder(std::string text, const std::string& path);
