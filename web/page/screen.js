// Mode 13h's screen, as the viewers show it and DOSBox draws it: 320 x 200 pixels.
export const kScreenWidth = 320;
export const kScreenHeight = 200;
