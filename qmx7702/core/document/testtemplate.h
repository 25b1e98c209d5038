#pragma once
// Test templates: prepared lists of measurement connections for a kind of transformer, written
// with generic terminal names (a winding name followed by a phase or neutral name, "1U").
//
// File: <KYRODOC><FraTemplates version Winding1..Winding5 Phase1 Phase2 Phase3 Neutral> with one
// child element per template (attributes Name, Desc), and in each one child element per item with
// the child elements Source, Receiver, Shorted, Grounded and Tap. Element names of templates and
// items are not used; a missing element or attribute reads as empty text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <libxml/tree.h>

// The names of one winding's terminals: phase 1, phase 2, phase 3 and neutral (A, B, C, N).
struct TTermName {
    std::array<std::string, 4> Names;
};

struct TTempItem {
    std::string Source;
    std::string Receiver;
    std::string Shorted;
    std::string Grounded;
    std::string Tap;

    void LoadFromXml(xmlNodePtr node);
};

class TTemplate {
  public:
    std::string Name;
    std::string Desc;

    void LoadFromXml(xmlNodePtr node);
    // nullptr when out of range.
    const TTempItem* GetItem(std::int32_t index) const;
    std::int32_t Count() const;

  private:
    std::vector<TTempItem> items_;
};

class TTestTemp {
  public:
    std::string Version;
    std::array<std::string, 5> WindingNames;  // windings 1..5
    TTermName PhaseNames;                     // the file's phase and neutral names

    // False and nothing changed when the file does not exist. A file that cannot be parsed gives
    // false and leaves no templates, so no other file's templates are shown as this one's.
    bool LoadFromFile(const std::string& path);
    // nullptr when out of range.
    const TTemplate* GetTemplate(std::int32_t index) const;
    std::int32_t Count() const;

  private:
    std::vector<TTemplate> templates_;
};
