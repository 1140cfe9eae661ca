// The viewer's console during an import: the progress on standard output
// ("\rmesh i/n", "\rmaterial j/n", each list ended by a line feed) and the
// parser's and pictures' messages on standard error.
#pragma once

#include "model_loading/ImportListener.hpp"

#include <iosfwd>

namespace quorvel {

class ImportConsole : public ImportListener {
public:
    ImportConsole(std::ostream& progress, std::ostream& messages) : out(progress), err(messages) {}

    void parseStarted() override;
    void parserWarnings(const std::string& text) override;
    void shapeBuilt(std::size_t done, std::size_t total) override;
    void meshesBuilt() override;
    void textureWarning(const std::string& line) override;
    void materialBuilt(std::size_t done, std::size_t total) override;
    void materialsBuilt() override;

private:
    std::ostream& out;
    std::ostream& err;
};

} // namespace quorvel
