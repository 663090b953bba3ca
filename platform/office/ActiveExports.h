#pragma once
// Our workbooks and documents are written by the program itself, not by a running office suite. What the
// program must still refuse is starting a second export of a kind while one is being written, so each export
// holds a token for its whole run and ExcelRun/WordRun ask whether one is held.

namespace quorvel::office {

enum class ExportKind { Workbook, Document };

class ExportToken {
public:
    explicit ExportToken(ExportKind kind);
    ~ExportToken();
    ExportToken(const ExportToken&) = delete;
    ExportToken& operator=(const ExportToken&) = delete;

private:
    ExportKind kind_;
};

bool exportRunning(ExportKind kind);

}  // namespace quorvel::office
