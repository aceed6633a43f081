/*
 * A fixed list of factory menu entries, each pairing menu text with an expression in the script
 * language, and a lookup from menu text to expression text.
 */
#include "script/FactoryExpressions.h"

namespace MirlScript
{
// The header declares the same size of 12, so adding an entry means changing both.
const std::array<FactoryExpression, 12> factoryExpressions = { {
    { "init", "tfold(window3*(tri(w*(1.5+z*4))+0.2*saw(w*(3+(1-z)*8)))+0.2*square(w*(1+z)*4))" },
    { "ravey", "sin(w*pi)^0.5*(((x/512)*((z*10.1)+0.5)*1024)%4)*0.5" },
    { "almost resonance 1", "sin(w*pi)^1*sin(pi*w+(w*3)^(z*5))" },
    { "almost resonance 2", "sin(pi*w)^0.5*sin(2*pi*w*(0.2+(z^(w*5)))*16)" },
    { "jagged", "(((z+0.5)*x*10.5)%3.3)/4" },
    { "roary", "tfold(5*sin(w*pi)*(w+((x/512)*((z*10.1)+0.5)*1024)%4)*0.5)" },
    { "vocaly", "sqrt(sin(w*pi))*tfold(x*(1+z*7))*sin(w*pi*(1+z)*13)" },
    { "vocaly2", "cos(x*pi/2)*(0.5*sin(((z*7)+1)*3*x)+.20*sin(((z*4)+1)*2*x)+.08*sin((((1-z)*2)+1)*10*x))" },
    { "vocaly3", "1.2*cos(x*pi/2)*(0.5*tfold(((z*5.5)+1)*1.3*x)+.20*tfold(((z*1.2*4)+1)*2*x)+.12*tfold(1.2*(((1-z)*2)+1)*10*x))" },
    { "tfold squeal", "tfold((w+2)*sin(w*pi)^1*tri(w+(w*2)^(z*3)))" },
    { "square with pwm", "square(w*(0.51+((1-z)*0.49)))" },
    { "saw squeal", "((saw(w)*50)%((((1-z)*0.8)+0.2)*50))/(50-z*40.)" },
} };

// Linear search by exact string comparison: the first matching entry wins, and an unknown text
// yields nothing. The expression is returned as a new string.
std::optional<std::string> factoryExpression(const std::string& menuText)
{
    for (const auto& entry : factoryExpressions)
        if (menuText == entry.menuText)
            return std::string(entry.expression);
    return std::nullopt;
}
} // namespace MirlScript
