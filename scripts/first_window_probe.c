// Starts a program on the X display of $DISPLAY and prints the milliseconds from its exec to the
// first top-level window it maps (the window's _NET_WM_PID is the program's), and the CPU time its
// threads had used by then, and the window's size: first_window_probe PROGRAM [ARG...] prints
// "WALL_MS CPU_MS WIDTH HEIGHT". With QUORVEL_PROBE_MAPS=FILE set, the process is stopped at that
// moment and its /proc/PID/maps copied to FILE before it is killed. The
// program's own output is dropped, and it is killed then. Exit status 1 when no window came
// within 20 s.
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <xcb/xcb.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

static long window_pid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pid_atom) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, pid_atom, XCB_ATOM_CARDINAL, 0, 1), NULL);
  long pid = -1;
  if (r && xcb_get_property_value_length(r) == 4) pid = *(uint32_t*)xcb_get_property_value(r);
  free(r);
  return pid;
}

// CPU milliseconds all threads of `pid` have run, from the scheduler's own accounts (finer than
// the clock ticks of /proc/PID/stat).
static double cpu_ms(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* d = opendir(path);
  if (!d) return -1;
  double ns = 0;
  struct dirent* t;
  while ((t = readdir(d))) {
    if (t->d_name[0] == '.') continue;
    char file[128];
    snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)pid, t->d_name);
    FILE* f = fopen(file, "r");
    unsigned long long run = 0;
    if (f && fscanf(f, "%llu", &run) == 1) ns += (double)run;
    if (f) fclose(f);
  }
  closedir(d);
  return ns / 1e6;
}

static void copy_maps(pid_t pid, const char* to) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
  FILE* in = fopen(path, "r");
  FILE* out = fopen(to, "w");
  char buffer[4096];
  size_t n;
  while (in && out && (n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  if (in) fclose(in);
  if (out) fclose(out);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: first_window_probe PROGRAM [ARG...]\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "first_window_probe: no X display\n");
    return 2;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_atom_t pid_atom = atom(c, "_NET_WM_PID");
  xcb_flush(c);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 1;
  struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
  while (now_ms() - start < 20000) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      if (xcb_connection_has_error(c)) break;
      poll(&p, 1, 100);
      continue;
    }
    if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      double at = now_ms();
      xcb_window_t w = ((xcb_map_notify_event_t*)e)->window;
      if (window_pid(c, w, pid_atom) == child) {
        const char* maps_copy = getenv("QUORVEL_PROBE_MAPS");
        if (maps_copy && *maps_copy) kill(child, SIGSTOP);
        double cpu = cpu_ms(child);
        int width = 0, height = 0;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
        if (g) {
          width = g->width;
          height = g->height;
          free(g);
        }
        if (maps_copy && *maps_copy) copy_maps(child, maps_copy);
        printf("%.1f %.1f %d %d\n", at - start, cpu, width, height);
        status = 0;
        free(e);
        break;
      }
    }
    free(e);
  }
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  xcb_disconnect(c);
  return status;
}
