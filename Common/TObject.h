#pragma once
// Base of objects that a container can own and free.

class TObject {
public:
    virtual ~TObject() = default;
};
