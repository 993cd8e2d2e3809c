#pragma once
// The project module of the rendering engines. Made first at start-up, it
// becomes the current project, sets the program's folders and creates the
// message bus and the timers that the product's module (made next) finds;
// it loads no definition of its own. Freeing it frees the bus and timers.

#include "Converter/Core/dmProject.h"

class THTMLProjectData : public TProjectData {
    WENDLORE_PUBLISHED()

public:
    void LoadProject() override {}
};
