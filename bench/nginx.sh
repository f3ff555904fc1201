# Sourced by the benchmark scripts: the nginx that serves their pictures on loopback.
# nginx_config WORK SERVER... prints a configuration keeping its files under WORK/nginx, with
# each SERVER (a "server { ... }" block) in its http section.
nginx_config() {
  local work=$1
  shift
  cat <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
$(printf '  %s\n' "$@")
}
CONF
}
