#ifndef NIMBO_3DFACELIB_FACE94TO83TABLE_H_
#define NIMBO_3DFACELIB_FACE94TO83TABLE_H_

// How each point of the 83-point layout is made from the 94-point layout.
// One table serves every 94-to-83 conversion so that they cannot drift apart.
struct Face83Source {
    enum Kind {
        kCopy,      // input a
        kMid,       // (input a + input b)·0.5 in float
        kMean,      // mean of inputs a … b, summed in float
        kWeighted,  // wa·input a + wb·input b + wc·input c in double
    };
    Kind kind;
    int a;
    int b;
    int c;
    double wa;
    double wb;
    double wc;
};

// Entry k describes output point k.
extern const Face83Source kFace94To83[83];

#endif  // NIMBO_3DFACELIB_FACE94TO83TABLE_H_
