#include "app/ImportConsole.hpp"

#include <ostream>

namespace quorvel {

void ImportConsole::parseStarted() { err << "loading obj from file...\n"; }

void ImportConsole::parserWarnings(const std::string& text) { err << "Warning: " << text; }

// Progress lines overwrite each other; each is flushed so that it shows while
// the import goes on.
void ImportConsole::shapeBuilt(std::size_t done, std::size_t total) {
    out << "\rmesh " << done << '/' << total << std::flush;
}

void ImportConsole::meshesBuilt() { out << '\n' << std::flush; }

void ImportConsole::textureWarning(const std::string& line) { err << "Warning: " << line << '\n'; }

void ImportConsole::materialBuilt(std::size_t done, std::size_t total) {
    out << "\rmaterial " << done << '/' << total << std::flush;
}

void ImportConsole::materialsBuilt() { out << '\n' << std::flush; }

} // namespace quorvel
