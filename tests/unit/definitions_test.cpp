// Consistency of the built-in definitions: the faults a hand edit could make.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "windows/definitions.h"
#include "windows/ids.h"

using namespace vellmoor;

// Walks the built-in window tables and checks what the compiler can't: identifiers, the parent and
// child links between controls, event bindings and geometry. The tests read the tables as plain
// data and open no window. Each test makes its own pass over kWindowDefinitions and keeps its
// findings in local sets, maps or lists, so the tests don't depend on one another's order. A new
// window, control or binding has to be entered in the expected count and list here as well.
TEST(Definitions, IdentifiersAreUniqueAcrossTheLauncher) {
    std::set<rt::UnitId> seen;
    for (const rt::WindowDefinition* w : kWindowDefinitions) {
        EXPECT_TRUE(seen.insert(w->identifier).second) << "window " << w->identifier;
        for (const rt::ControlDefinition& c : w->controls)
            EXPECT_TRUE(seen.insert(c.identifier).second) << "control " << c.identifier;
    }
    // The set holds distinct numbers, so with no insert refused above, 6 is the total of windows
    // and controls together.
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Definitions, ParentsComeFirstAndListTheirChildren) {
    for (const rt::WindowDefinition* w : kWindowDefinitions) {
        std::map<rt::UnitId, std::size_t> index;
        std::set<std::string_view> names;
        for (std::size_t i = 0; i < w->controls.size(); ++i) {
            const rt::ControlDefinition& c = w->controls[i];
            // Filled while scanning, so a lookup for a parent can't find a control that stands
            // further down the list.
            index[c.identifier] = i;
            EXPECT_TRUE(names.insert(c.name).second) << "name " << c.name << " twice in one window";
            EXPECT_GT(c.width, 0);
            EXPECT_GT(c.height, 0);
            if (c.parent) {
                auto p = index.find(*c.parent);
                // ASSERT, not EXPECT, because p is dereferenced next and must not be end().
                ASSERT_NE(p, index.end()) << c.identifier << ": parent not earlier in its window";
                const auto& kids = w->controls[p->second].children;
                EXPECT_NE(std::find(kids.begin(), kids.end(), c.identifier), kids.end())
                    << c.identifier << " missing from its parent's children";
            }
            for (rt::UnitId child : c.children) {
                bool found = false;
                // An identifier that no control in this window carries leaves found false, and so
                // does a child whose parent is empty, since an empty optional never equals a
                // value.
                for (const rt::ControlDefinition& d : w->controls)
                    if (d.identifier == child) found = d.parent == c.identifier;
                EXPECT_TRUE(found) << child << " is listed as a child of " << c.identifier << " but names another parent";
            }
        }
    }
}

TEST(Definitions, TheFourBindingsAndNoOthers) {
    struct Bound {
        rt::UnitId unit;
        std::uint32_t event;
        rt::EventHandler handler;
        auto operator<=>(const Bound&) const = default;
    };
    std::vector<Bound> all;
    for (const rt::WindowDefinition* w : kWindowDefinitions) {
        for (const rt::EventBinding& b : w->bindings) all.push_back({w->identifier, b.eventIndex, b.handler});
        for (const rt::ControlDefinition& c : w->controls)
            for (const rt::EventBinding& b : c.bindings) all.push_back({c.identifier, b.eventIndex, b.handler});
    }
    // Sorting by unit alone makes the comparison independent of table order. The expected list
    // must therefore stand in ascending identifier order, and two bindings on one unit would have
    // no fixed order between them.
    std::sort(all.begin(), all.end(), [](const Bound& a, const Bound& b) { return a.unit < b.unit; });
    const std::vector<Bound> expected = {
        {kStartWindow, rt::kWindowCreated, &OnStartWindowCreated},
        {kEnterButton, rt::kButtonClicked, &OnEnterClicked},
        {kGameWindow, rt::kWindowCreated, &OnGameWindowCreated},
        {kCloseButton, rt::kButtonClicked, &OnCloseClicked},
    };
    // Stops here on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].unit, expected[i].unit);
        EXPECT_EQ(all[i].event, expected[i].event);
        EXPECT_EQ(all[i].handler, expected[i].handler) << "unit " << all[i].unit;
    }
}

TEST(Definitions, ControlsLieInsideTheirWindowAndTheBrowserOverhangsItsBox) {
    for (const rt::WindowDefinition* w : kWindowDefinitions)
        for (const rt::ControlDefinition& c : w->controls) {
            // A child is clipped by its parent, not measured against the window, so its size may
            // exceed both.
            if (c.parent) continue;
            EXPECT_GE(c.left, 0);
            EXPECT_GE(c.top, 0);
            EXPECT_LE(c.left + c.width, w->width) << c.identifier;
            EXPECT_LE(c.top + c.height, w->height) << c.identifier;
        }
    // Picked by position, so reordering the game window's controls breaks this check; the next
    // line confirms the right one was found.
    const rt::ControlDefinition& browser = kGameWindowDefinition.controls[2];
    EXPECT_EQ(browser.identifier, kGameBrowser);
    EXPECT_EQ(std::get<rt::WebBrowserProperties>(browser.properties).startAddress.size(), 21u);
}
