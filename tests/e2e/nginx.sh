# Debian's nginx on 127.0.0.1 for the end-to-end tests and the benchmarks: a child of the
# caller (no daemon), with its configuration, pid file, logs and temporary files in a directory
# of the caller's. Sourced.

# start_nginx ROOT DIR: serves ROOT (which nginx's worker, "nobody" under root, must be able to
# read); sets NGINX_PID and PORT. DIR/access.log gets one line per response, "METHOD URI STATUS
# BODY_BYTES", the URI decoded as nginx looks the file up. Waits at most 10 s for it to answer.
start_nginx() {
  local root=$1 dir=$2 i
  mkdir -p "$dir"
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  log_format served escape=none '\$request_method \$uri \$status \$body_bytes_sent';
  access_log $dir/access.log served;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  types { }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  server {
    listen 127.0.0.1:$PORT;
    root $root;
  }
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" &
  NGINX_PID=$!
  # Any answer will do (the root may hold no index): nginx is up.
  for ((i = 0; i < 100; i++)); do
    curl -s -o /dev/null -m 2 "http://127.0.0.1:$PORT/" && return 0
    kill -0 "$NGINX_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "nginx did not start: $(cat "$dir/error.log" 2>/dev/null)" >&2
  return 1
}
