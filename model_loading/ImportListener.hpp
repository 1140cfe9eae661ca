// What an import says while it runs, for whoever shows it: the viewer prints
// it on its console, a test records it. The import itself prints nothing.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

// Every call comes from the thread that runs the import, in this order:
// parseStarted, parserWarnings (when the parser had any), shapeBuilt for
// every shape that has faces and meshesBuilt once all are, then
// textureWarning as pictures are met, materialBuilt for every material and
// materialsBuilt. An import that fails stops wherever it failed.
class ImportListener {
public:
    virtual ~ImportListener() = default;

    virtual void parseStarted() {}
    // The parser's warnings as it wrote them: one or more lines, each ending in '\n'.
    virtual void parserWarnings(const std::string& /*text*/) {}
    // `done` of `total` shapes built (`total` counts shapes without faces too).
    virtual void shapeBuilt(std::size_t /*done*/, std::size_t /*total*/) {}
    virtual void meshesBuilt() {}
    // One line, without its '\n': "texture NAME found as PATH" or "texture NAME: REASON".
    virtual void textureWarning(const std::string& /*line*/) {}
    virtual void materialBuilt(std::size_t /*done*/, std::size_t /*total*/) {}
    virtual void materialsBuilt() {}
    // The import waits for its parse on the second core (see ParseAhead):
    // called every few tens of milliseconds while it waits, with the parse's
    // progress from 0 to 1.
    virtual void waiting(double /*parseFraction*/) {}
};

} // namespace quorvel
