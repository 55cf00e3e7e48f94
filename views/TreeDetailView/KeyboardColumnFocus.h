// Which column of the browser holds keyboard focus, shared by the browser and
// all its columns: the one focus value they read and write.
//
//   mt::KeyboardColumnFocus focus;                 // owned by the browser
//   focus.setValue(2);                             // column 2 takes focus
//   connect(&focus, &mt::KeyboardColumnFocus::changed, ...);
//
// A column takes keyboard focus when the value becomes its depth, and writes
// its depth when the user focuses it (click, Tab). The value is none when no
// column is focused. Main thread only.
#pragma once

#include <QObject>

#include <optional>

namespace mt {

class KeyboardColumnFocus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<int> value() const { return m_value; }
    // Emits changed() when the value differs from the current one.
    void setValue(std::optional<int> value);

signals:
    void changed(std::optional<int> value);

private:
    std::optional<int> m_value;
};

} // namespace mt
