#pragma once
// The keys that only modify another: Shift, Control, Alt, AltGr, Meta and
// the Super and Hyper keys, as Qt names them.

namespace sorvalind {

bool isModifierKey(int key);

} // namespace sorvalind
