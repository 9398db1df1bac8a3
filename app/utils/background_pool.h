#pragma once

class QThreadPool;

// The program's threads for work done off the UI thread: decoding pictures
// and answers, laying out graphs, building statements, checking downloads.
//
// Not QThreadPool::globalInstance(): Qt's raster painting splits large fills
// and image conversions into pieces on the global pool and waits for them
// on the UI thread, so one long job there (a 5 MB picture being decoded)
// holds every frame painted meanwhile until it ends. Jobs here never do.
//
// At least two threads (a long layout does not hold a picture's decode),
// more on machines with more cores; created on first use; at exit it waits
// for the jobs still running.
QThreadPool &backgroundPool();
