#pragma once

#include <stdexcept>

// An internal check of the toolkit failed; the text names the check.
class EToolkitAssertion : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Throws EToolkitAssertion with the text when the condition does not hold.
void ToolkitCheck(bool condition, const char* text);
// The tree, layout, painting and mouse work belongs to the main thread.
void ToolkitCheckMainThread();
