#ifndef HOCLOADER_HOCTOKENIZER_H
#define HOCLOADER_HOCTOKENIZER_H

// The HOC tokenizer that the host program links with the loader. It reads one
// statement per readTag call and hands its parts over in the globals below.
//
// Codes of readTag: -1 read error, 0 end of file, 4 assignment of a number to
// a name (name1, value1), 6 pt3dadd (pt3dVector), 7 access (name1), 8 create
// (name1), 9 pt3dclear, 12 connect (name1, value1, name2, value2). A host
// tokenizer may deliver further codes; the loader ignores them.
//
// C linkage, so that a host written in C can supply it.
extern "C" {

int openHocFile(const char* path);  // 0 when the file is open
int readTag(void);
void closeFile(void);

// Terminated texts; their size is the tokenizer's own.
extern char name1[];
extern char name2[];
extern double value1;
extern double value2;
extern double pt3dVector[4];
}

#endif
