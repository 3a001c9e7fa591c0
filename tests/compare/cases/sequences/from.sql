create sequence public.s_changed increment by 1;
create sequence public.s_old;
create sequence public.s_int as integer maxvalue 1000;
create table public.t(id bigint not null default nextval('public.s_changed'), ten text);
insert into public.t(ten) values ('a'), ('b');
