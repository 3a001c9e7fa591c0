create table public.other(id integer);
create sequence public.so_ct as integer;
create table public.t(id integer not null default nextval('public.so_ct'));
alter sequence public.so_ct owned by public.t.id;
