# The thumbnailer's rooms, lowest first; rooms joined by "|" share a level and do not use each other.
#   media     demuxing, decoding, the owners of FFmpeg's objects, reasons for failures
#   timeline  where the frames lie in playing time, and a reader's place on it
#   picture   scaling, turning, tone mapping, deinterlacing, the filter graphs, the blank test
#   probe     what a video is: the facts the band shows and the picking needs
#   picking   which frame each cell shows, and the readers that fetch them
#   sheet     the sheet's layout, painting, record, name and file
#   cli       the command line, the programs' mains, the skip pass
set(mtn_room_levels media "timeline|picture" probe picking sheet cli)
