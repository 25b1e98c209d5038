/*
 * Opens the shared DataFile, sorts failures into TFileFault values and turns these into message
 * text. A successful open leaves DataFile open for the caller's reads, and FailedReadFault later
 * judges a failed read by where that same DataFile stands.
 */
#include "core/base/filefault.h"

#include <filesystem>
#include <system_error>

#include "core/base/datafile.h"
#include "core/base/fileattributes.h"
#include "core/base/messages.h"

TFileFault OpenDataFileForReading(const std::string& path) {
    DataFile.Assign(path);
    // A missing path is not read-only here, so it goes on to Reset and comes back as NotReadable.
    if (IsReadOnlyFile(path))
        return TFileFault::ReadOnly;
    if (!DataFile.Reset())
        return TFileFault::NotReadable;
    std::error_code error;
    // A size that cannot be determined does not count as empty: the result is None and the file
    // stays open.
    if (std::filesystem::file_size(path, error) == 0 && !error) {
        DataFile.Close();
        return TFileFault::Empty;
    }
    return TFileFault::None;
}

TFileFault FailedReadFault() {
    return DataFile.AtEnd() ? TFileFault::CutOff : TFileFault::Damaged;
}

std::string FileFaultReason(TFileFault fault, const std::string& otherKind) {
    switch (fault) {
        case TFileFault::None:
            return {};
        case TFileFault::ReadOnly:
            return StrReadOnlyFile;
        case TFileFault::NotReadable:
            return StrFileNotReadable;
        case TFileFault::Empty:
            return StrFileEmpty;
        case TFileFault::OtherKind:
            return otherKind;
        case TFileFault::NewerVersion:
            return StrNewVersionFile;
        case TFileFault::CutOff:
            return StrFileCutOff;
        case TFileFault::Damaged:
            return StrFileDamaged;
    }
    return {};
}

std::string FileFaultMessage(const std::string& path, TFileFault fault, const std::string& otherKind) {
    return StrErrOpenFile + "\r\n\r\n" + FillFileAndFolder(StrFileAndFolder, path) + "\r\n\r\n" +
           FileFaultReason(fault, otherKind);
}

std::string FillFileAndFolder(std::string text, const std::string& path) {
    const std::filesystem::path file(path);
    std::size_t from = 0;
    for (const std::string& value : {file.filename().string(), file.parent_path().string()}) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        // The search resumes behind the inserted value, so a file name that itself contains "%s"
        // is not filled with the folder.
        from = at + value.size();
    }
    return text;
}
